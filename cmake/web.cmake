# Pages for the browser: a program built to WebAssembly, the page around its
# screen (web/shell.html, web/page.js, web/page.css) and the files it reads.
#
#   tintorvanel_web_page(TARGET OUTPUT_NAME NAME TITLE "Title"
#               [PRELOAD HOST_DIR@/mount ...] [CANVAS_FILES PALETTE_PCX]
#               [KEYS key ...] [RIGHT_BUTTON] [KEYBOARD] [NOTE "text"]
#               [ICONS icon.png ...] [LINKS "Label=url" ...])
#
# writes NAME.html, NAME.js, NAME.wasm (and NAME.data with the preloaded
# files) into TV_WEB_OUTPUT_DIR (default: <build>/www) beside the page's own
# page.js and page.css, and makes the page an installable web app that
# starts with no network after its first visit: NAME.webmanifest, its icons
# NAME-icon-N.png and the service worker NAME-sw.js, which keeps the page's
# files in a cache named by their content (a new build replaces it whole).
# The title (the page's and its heading) is TITLE, or the target's name.
#
#   CANVAS_FILES  adds the list of saved canvases to the page, with PNG
#                 conversions in the colours of that picture's palette.
#   KEYS          the on-screen key bar, for touch screens: each key a name
#                 as scripts name keys (Space, Enter, Esc, Backspace, Up,
#                 Down, Left, Right, F1 ...) or a character as a US keyboard
#                 types it ("1", "<", "c"), optionally with a label before an
#                 "=" ("Start=Space", "C=c").  Default: Esc Enter Space and
#                 the arrows.  The four arrows, when all are there, are
#                 laid out as a cross where the first of them stands.
#   RIGHT_BUTTON  adds "Right button" to the key bar: touches are the right
#                 mouse button while it is on (for a program that reads
#                 the right button).
#   KEYBOARD      adds "Keyboard" to the key bar: it brings up the device's
#                 own keyboard, whose typing the program gets as keys (for
#                 a program that takes typed text).  Without these two the
#                 bar has only the program's keys.  The editor's page asks
#                 for both, the demo's for neither.
#   NOTE          a line of text for the page's side panel.
#   ICONS         the app's icons, square PNG files (192 and 512 pixels are
#                 what browsers ask for); default: Tintorvanel's own.
#   LINKS         a row of links to other pages beside the screen.
#   NO_APP        no manifest, icons or service worker: a page linked into
#                 one file (-sSINGLE_FILE), which is opened from a disk.
#
# The folder works from any static file server.
# TV_WEB_DIR: where the page's shell, script, style and service worker are
# (the source tree's web/, or an installed share/tintorvanel/web).
if(NOT DEFINED TV_WEB_DIR)
  get_filename_component(TV_WEB_DIR ${CMAKE_CURRENT_LIST_DIR}/../web ABSOLUTE)
endif()
set(TV_WEB_OUTPUT_DIR ${CMAKE_BINARY_DIR}/www CACHE PATH "Where the pages are written")
# The browser backend's side in the page: every .js file of its folder, each
# an emscripten JS library of its own (the installed package names them).
if(NOT DEFINED TV_BROWSER_JS)
  get_filename_component(_tv_browser_dir ${CMAKE_CURRENT_LIST_DIR}/../vpc/src/backends/browser ABSOLUTE)
  file(GLOB TV_BROWSER_JS CONFIGURE_DEPENDS ${_tv_browser_dir}/*.js)
endif()
if(NOT TV_BROWSER_JS)
  message(FATAL_ERROR "No scripts of the browser backend (TV_BROWSER_JS)")
endif()
# The script that writes a page's manifest and service worker after its link.
set(TV_WEB_APP_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/web-app.cmake)
if(NOT EXISTS ${TV_WEB_APP_SCRIPT})
  set(TV_WEB_APP_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/TintorvanelWebApp.cmake)
endif()

# Every wait of the program suspends it in the browser's event loop
# (Asyncify); these are the backend's imports that suspend.
set(TV_WEB_LINK_OPTIONS
  -sASYNCIFY
  "-sASYNCIFY_IMPORTS=[\"tv_browser_sleep\",\"tv_browser_yield\",\"tv_browser_mount_storage\",\"tv_browser_sync_storage\"]"
  -sASYNCIFY_STACK_SIZE=65536
  -sALLOW_MEMORY_GROWTH=1
  -fexceptions
  -mbulk-memory)
foreach(js ${TV_BROWSER_JS})
  list(APPEND TV_WEB_LINK_OPTIONS "SHELL:--js-library ${js}")
endforeach()

# A CMake list as a JavaScript array of strings.
function(_tv_js_strings out)
  set(items "")
  foreach(v ${ARGN})
    string(REPLACE "\\" "\\\\" v "${v}")
    string(REPLACE "'" "\\'" v "${v}")
    string(REPLACE "<" "\\x3c" v "${v}")
    list(APPEND items "'${v}'")
  endforeach()
  list(JOIN items ", " joined)
  set(${out} "[${joined}]" PARENT_SCOPE)
endfunction()

function(tintorvanel_web_page target)
  # PARSE_ARGV keeps a NOTE with a ";" in it whole.
  cmake_parse_arguments(PARSE_ARGV 1 P "NO_APP;RIGHT_BUTTON;KEYBOARD" "OUTPUT_NAME;TITLE;CANVAS_FILES;NOTE"
                        "PRELOAD;KEYS;ICONS;LINKS")
  if(NOT P_OUTPUT_NAME)
    set(P_OUTPUT_NAME ${target})
  endif()
  if(NOT P_TITLE)
    set(P_TITLE ${target})
  endif()
  if(NOT P_KEYS)
    set(P_KEYS Esc Enter Space Up Down Left Right)
  endif()
  if(NOT P_ICONS)
    set(P_ICONS ${TV_WEB_ICONS})
    if(TV_WEB_ICONS_TARGET)
      add_dependencies(${target} ${TV_WEB_ICONS_TARGET})
    endif()
  endif()
  set(TV_PAGE_TITLE ${P_TITLE})
  set(TV_PAGE_NAME ${P_OUTPUT_NAME})
  string(REPLACE "&" "&amp;" TV_PAGE_NOTE "${P_NOTE}")
  string(REPLACE "<" "&lt;" TV_PAGE_NOTE "${TV_PAGE_NOTE}")
  string(REPLACE ">" "&gt;" TV_PAGE_NOTE "${TV_PAGE_NOTE}")
  _tv_js_strings(keys ${P_KEYS})
  # The editor's page is the folder's index: its service worker serves the
  # whole folder; any other page's serves that page.
  if(P_OUTPUT_NAME STREQUAL "index")
    set(scope "./")
  else()
    set(scope "./${P_OUTPUT_NAME}.html")
  endif()
  if(P_NO_APP)
    set(TV_PAGE_CONFIG "keys: ${keys},")
  else()
    set(TV_PAGE_CONFIG "keys: ${keys}, serviceWorker: {url: '${P_OUTPUT_NAME}-sw.js', scope: '${scope}'},")
  endif()
  if(P_CANVAS_FILES)
    string(APPEND TV_PAGE_CONFIG " canvasFiles: {palette: '${P_CANVAS_FILES}'},")
  endif()
  set(tools "")
  if(P_RIGHT_BUTTON)
    string(APPEND tools "rightButton: true, ")
  endif()
  if(P_KEYBOARD)
    string(APPEND tools "keyboard: true, ")
  endif()
  string(APPEND TV_PAGE_CONFIG " keybarTools: {${tools}},")
  set(TV_PAGE_LINKS "")
  foreach(link ${P_LINKS})
    string(REGEX REPLACE "=.*$" "" label "${link}")
    string(REGEX REPLACE "^[^=]*=" "" url "${link}")
    if(TV_PAGE_LINKS)
      string(APPEND TV_PAGE_LINKS " &middot; ")
    endif()
    string(APPEND TV_PAGE_LINKS "<a href=\"${url}\" style=\"color:#9cf\">${label}</a>")
  endforeach()
  if(TV_PAGE_LINKS)
    set(TV_PAGE_LINKS "<nav id=\"links\">${TV_PAGE_LINKS}</nav>")
  endif()
  set(shell ${CMAKE_CURRENT_BINARY_DIR}/${P_OUTPUT_NAME}-shell.html)
  configure_file(${TV_WEB_DIR}/shell.html ${shell} @ONLY)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${P_OUTPUT_NAME} SUFFIX .html
                        RUNTIME_OUTPUT_DIRECTORY ${TV_WEB_OUTPUT_DIR})
  target_link_options(${target} PRIVATE ${TV_WEB_LINK_OPTIONS} "SHELL:--shell-file ${shell}" -sMINIFY_HTML=0
                      -sENVIRONMENT=web -sEXPORTED_RUNTIME_METHODS=FS,ENV)
  set(depends ${shell} ${TV_BROWSER_JS})
  foreach(p ${P_PRELOAD})
    target_link_options(${target} PRIVATE "SHELL:--preload-file ${p}")
    string(REGEX REPLACE "@.*$" "" host ${p})
    list(APPEND depends ${host})
  endforeach()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${depends})
  foreach(f page.js page.css)
    configure_file(${TV_WEB_DIR}/${f} ${TV_WEB_OUTPUT_DIR}/${f} COPYONLY)
  endforeach()
  if(P_NO_APP)
    return()
  endif()
  # After each link: the manifest, the icons and the service worker, whose
  # cache is named by the content of every file the page loads.
  list(JOIN P_ICONS "|" icons)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DWWW=${TV_WEB_OUTPUT_DIR} -DNAME=${P_OUTPUT_NAME} "-DTITLE=${P_TITLE}"
            "-DICONS=${icons}" -DSCOPE=${scope} -DSW_TEMPLATE=${TV_WEB_DIR}/sw.js -P ${TV_WEB_APP_SCRIPT}
    VERBATIM)
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${TV_WEB_DIR}/sw.js ${TV_WEB_DIR}/page.js
               ${TV_WEB_DIR}/page.css ${TV_WEB_APP_SCRIPT})
endfunction()
