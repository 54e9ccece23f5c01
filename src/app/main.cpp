#include "app/app_bootstrap.h"

int main(int argc, char **argv)
{
    return merrow::runApplication(argc, argv);
}
