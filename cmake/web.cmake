# Pages for the browser: a program built to WebAssembly, the page around its
# screen (web/shell.html, web/page.js, web/page.css) and the files it reads.
#
#   tintorvanel_web_page(TARGET OUTPUT_NAME NAME TITLE "Title"
#               [PRELOAD HOST_DIR@/mount ...] [CANVAS_FILES PALETTE_PCX]
#               [LINKS "Label=url" ...])
#
# writes NAME.html, NAME.js, NAME.wasm (and NAME.data with the preloaded
# files) into TV_WEB_OUTPUT_DIR (default: <build>/www) beside the page's own
# page.js and page.css.  The title (the page's and its heading) is TITLE, or
# the target's name.  CANVAS_FILES adds the list of saved canvases to the
# page, with PNG conversions in the colours of that picture's palette.  LINKS
# puts a row of links to other pages beside the screen.
# The folder works from any static file server.
# TV_WEB_DIR: where the page's shell, script and style are (the source
# tree's web/, or an installed share/tintorvanel/web).
if(NOT DEFINED TV_WEB_DIR)
  get_filename_component(TV_WEB_DIR ${CMAKE_CURRENT_LIST_DIR}/../web ABSOLUTE)
endif()
set(TV_WEB_OUTPUT_DIR ${CMAKE_BINARY_DIR}/www CACHE PATH "Where the pages are written")
# The browser backend's side in the page.
if(NOT DEFINED TV_BROWSER_JS)
  get_filename_component(TV_BROWSER_JS ${CMAKE_CURRENT_LIST_DIR}/../vpc/src/backends/browser/browser.js ABSOLUTE)
endif()

# Every wait of the program suspends it in the browser's event loop
# (Asyncify); these are the backend's imports that suspend.
set(TV_WEB_LINK_OPTIONS
  -sASYNCIFY
  "-sASYNCIFY_IMPORTS=[\"tv_browser_sleep\",\"tv_browser_yield\",\"tv_browser_mount_storage\",\"tv_browser_sync_storage\"]"
  -sASYNCIFY_STACK_SIZE=65536
  -sALLOW_MEMORY_GROWTH=1
  -fexceptions
  -mbulk-memory
  "SHELL:--js-library ${TV_BROWSER_JS}")

function(tintorvanel_web_page target)
  cmake_parse_arguments(P "" "OUTPUT_NAME;TITLE;CANVAS_FILES" "PRELOAD;LINKS" ${ARGN})
  if(NOT P_OUTPUT_NAME)
    set(P_OUTPUT_NAME ${target})
  endif()
  if(NOT P_TITLE)
    set(P_TITLE ${target})
  endif()
  set(TV_PAGE_TITLE ${P_TITLE})
  if(P_CANVAS_FILES)
    set(TV_PAGE_CONFIG "canvasFiles: {palette: '${P_CANVAS_FILES}'},")
  else()
    set(TV_PAGE_CONFIG "")
  endif()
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
                      -sENVIRONMENT=web -sEXPORTED_RUNTIME_METHODS=FS)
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
endfunction()
