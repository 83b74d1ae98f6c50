// The page's launcher for the library demo.
#define TV_DEMO_NO_MAIN
#define TV_DEMO_NO_WINDOW
#include "demo.cpp"

#include "vpc/browser.h"

int main() { return vpc::run_in_browser(demo::run); }
