/*
 * Program entry point that passes the command line to CodeMod::Main.
 */
#include "app/Startup.h"

int main(int argc, char** argv)
{
    return CodeMod::Main(argc, argv);
}
