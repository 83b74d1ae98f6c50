// The page's launcher: the paint program in the browser.  Its three pictures
// are part of the page (in /pictures); the canvases it saves are kept in the
// browser's storage, in the folder the program starts in.
#include "editor/editor.h"
#include "vpc/browser.h"

int main() {
    picture_dir = "/pictures";
    vpc::BrowserOptions options;
    options.storage_dir = "/canvases";
    return vpc::run_in_browser(tintorvanel_main, options);
}
