#include "app/app_bootstrap.h"
#include "core/process_exit.h"

int main(int argc, char **argv)
{
    merrow::leaveOpenSslStateToProcessExit();
    return merrow::runApplication(argc, argv);
}
