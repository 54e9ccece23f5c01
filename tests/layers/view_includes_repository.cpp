// A screen reading a repository: must not compile in the views layer.
#include "repositories/user_repository.h"
