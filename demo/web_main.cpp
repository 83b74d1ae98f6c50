// The demo's front end in a web page: the tune is in the page's /pictures.
#include "demo.h"
#include "vpc/browser.h"

int main() {
    demo::tune_file = "/pictures/tune.imf";
    return vpc::run_in_browser(demo::run);
}
