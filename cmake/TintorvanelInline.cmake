# cmake -DDIR=FOLDER -DNAME=PAGE -DOUT=FILE.html -P TintorvanelInline.cmake
#
# Makes one self-contained page of FOLDER/PAGE.html (linked with
# -sSINGLE_FILE, so its WebAssembly and data are inside its script): the
# page's style and scripts put inline, the manifest and icon links (files
# of their own) left out. The result opens from a disk or any server.
file(READ ${DIR}/${NAME}.html html)
foreach(css page.css)
  file(READ ${DIR}/${css} text)
  string(REPLACE "<link rel=\"stylesheet\" href=\"${css}\">" "<style>\n${text}\n</style>" html "${html}")
endforeach()
file(GLOB scripts RELATIVE ${DIR} ${DIR}/*.js)
foreach(js ${scripts})
  file(READ ${DIR}/${js} text)
  # "</script" inside a script would end the inline element early.
  string(REPLACE "</script" "<\\/script" text "${text}")
  string(REGEX REPLACE "<script[^>]*src=\"${js}\"[^>]*></script>" "<script>\n${text}\n</script>" html "${html}")
endforeach()
string(REGEX REPLACE "<link rel=\"(manifest|icon|apple-touch-icon)\"[^>]*>\n?" "" html "${html}")
if(html MATCHES "<script[^>]*src=\"([^\"]*)\"")
  message(FATAL_ERROR "${NAME}.html still loads ${CMAKE_MATCH_1}")
endif()
file(WRITE ${OUT} "${html}")
