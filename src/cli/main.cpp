#include <iostream>
#include <string>
#include <vector>

#include "cli.h"

int main(int argc, char** argv)
{
    return loomstep::RunCli(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
