/*
 * Hands the process arguments to RunLoomstep and returns its exit code.
 */
#include "application.h"

int main(int argc, char** argv)
{
    return loomstep::RunLoomstep(argc, argv);
}
