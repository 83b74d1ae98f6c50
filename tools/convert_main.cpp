// Entry point shared by the four converters; TV_CONVERTER names which one.
#include <cstdio>
#include <string>

#include "convert_lib.h"
#include "vpc/machine.h"

int main(int argc, char** argv)
{
    vpc::set_console_echo(false);
    std::string out, err;
    const int status = tvtools::converter_main(TV_CONVERTER, argc, argv, &out, &err);
    std::fputs(out.c_str(), stdout);
    std::fputs(err.c_str(), stderr);
    return status;
}
