# Run after a page's link (cmake -P, see web.cmake): makes the page in WWW an
# installable web app that starts with no network.
#
#   -DWWW=folder -DNAME=page -DTITLE=title -DICONS=a.png|b.png -DSCOPE=./
#   -DSW_TEMPLATE=web/sw.js
#
# Writes NAME-icon-N.png (the icons, in order), NAME.webmanifest and
# NAME-sw.js, the service worker, whose cache is named by a hash of every
# file the page loads: a new build gets a new cache, filled whole before it
# is used.
cmake_minimum_required(VERSION 3.20)
foreach(v WWW NAME TITLE SCOPE SW_TEMPLATE)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "web-app: ${v} is not given")
  endif()
endforeach()
string(REPLACE "|" ";" ICONS "${ICONS}")

# The icons, with their sizes from the PNG header (width and height at
# bytes 16..23).
set(icon_json "")
set(icon_files "")
set(i 0)
foreach(icon ${ICONS})
  if(NOT EXISTS ${icon})
    message(FATAL_ERROR "web-app: the icon ${icon} is missing")
  endif()
  file(READ ${icon} head LIMIT 24 HEX)
  string(SUBSTRING "${head}" 0 16 sig)
  if(NOT sig STREQUAL "89504e470d0a1a0a")
    message(FATAL_ERROR "web-app: the icon ${icon} is not a PNG file")
  endif()
  string(SUBSTRING "${head}" 32 8 w)
  string(SUBSTRING "${head}" 40 8 h)
  math(EXPR w "0x${w}")
  math(EXPR h "0x${h}")
  set(out ${NAME}-icon-${i}.png)
  configure_file(${icon} ${WWW}/${out} COPYONLY)
  list(APPEND icon_json "{\"src\": \"${out}\", \"sizes\": \"${w}x${h}\", \"type\": \"image/png\", \"purpose\": \"any\"}")
  list(APPEND icon_files ${out})
  math(EXPR i "${i} + 1")
endforeach()
list(JOIN icon_json ",\n    " icons_text)

if(NAME STREQUAL "index")
  set(start "./")
else()
  set(start "./${NAME}.html")
endif()
string(REPLACE "\\" "\\\\" title_json "${TITLE}")
string(REPLACE "\"" "\\\"" title_json "${title_json}")
file(WRITE ${WWW}/${NAME}.webmanifest.new "{
  \"name\": \"${title_json}\",
  \"short_name\": \"${title_json}\",
  \"start_url\": \"${start}\",
  \"scope\": \"${SCOPE}\",
  \"display\": \"standalone\",
  \"orientation\": \"any\",
  \"background_color\": \"#111111\",
  \"theme_color\": \"#111111\",
  \"icons\": [
    ${icons_text}
  ]
}
")
file(RENAME ${WWW}/${NAME}.webmanifest.new ${WWW}/${NAME}.webmanifest)

# Every file the page loads with its SHA-256 (the service worker checks what
# it caches against it), and the version: a hash of them all.
set(files ${NAME}.html ${NAME}.js ${NAME}.wasm page.js page.css ${NAME}.webmanifest ${icon_files})
if(EXISTS ${WWW}/${NAME}.data)
  list(APPEND files ${NAME}.data)
endif()
set(sums "")
set(list_js "")
foreach(f ${files})
  if(NOT EXISTS ${WWW}/${f})
    message(FATAL_ERROR "web-app: ${WWW}/${f} is missing")
  endif()
  file(SHA256 ${WWW}/${f} sum)
  string(APPEND sums "${f} ${sum}\n")
  list(APPEND list_js "['${f}', '${sum}']")
endforeach()
list(JOIN list_js ",\n  " list_js)
file(READ ${SW_TEMPLATE} sw)
string(SHA256 version "${sums}${sw}")
string(SUBSTRING ${version} 0 20 version)
string(REPLACE "@TV_SW_NAME@" "${NAME}" sw "${sw}")
string(REPLACE "@TV_SW_VERSION@" "${version}" sw "${sw}")
string(REPLACE "@TV_SW_FILES@" "${list_js}" sw "${sw}")
string(REPLACE "@TV_SW_PAGE@" "${NAME}.html" sw "${sw}")
file(WRITE ${WWW}/${NAME}-sw.js.new "${sw}")
file(RENAME ${WWW}/${NAME}-sw.js.new ${WWW}/${NAME}-sw.js)

# Each file of the page beside a gzip copy of it (FILE.gz), which the
# project's server (scripts/serve-web.py) sends to browsers that accept
# gzip; any other static server serves the files as they are.  Small or
# already compressed files (the icons) get none.
foreach(f ${files} ${NAME}-sw.js)
  if(f MATCHES "\\.png$")
    continue()
  endif()
  file(SIZE ${WWW}/${f} size)
  if(size LESS 1024)
    file(REMOVE ${WWW}/${f}.gz)
    continue()
  endif()
  # Pages of one folder share page.js and page.css and are built side by
  # side: each writes its own copy and renames it over the one name (the
  # copies are the same).
  file(ARCHIVE_CREATE OUTPUT ${WWW}/${f}.gz.${NAME}.new PATHS ${WWW}/${f} FORMAT raw COMPRESSION GZip
       COMPRESSION_LEVEL 9 MTIME 0)
  file(RENAME ${WWW}/${f}.gz.${NAME}.new ${WWW}/${f}.gz)
endforeach()
