# cmake -DBUILD=DIR -DCOMPONENT=C -DNAME=N -DVERSION=V -DCONTROL=FILE
#       -DSTAGE=DIR -DOUT_DIR=DIR -P TintorvanelDeb.cmake
#
# Packs the install component C of the build DIR as a Debian package
# OUT_DIR/N_V_ARCH.deb installing into /usr: the component installed
# (stripped) into STAGE, the control file CONTROL with the architecture and
# the installed size added, then dpkg-deb.
file(REMOVE_RECURSE ${STAGE})
execute_process(COMMAND ${CMAKE_COMMAND} -E env DESTDIR=${STAGE}
                        ${CMAKE_COMMAND} --install ${BUILD} --component ${COMPONENT} --prefix /usr --strip
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "installing ${COMPONENT} into ${STAGE} failed")
endif()
execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE arch OUTPUT_STRIP_TRAILING_WHITESPACE
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dpkg --print-architecture failed: making a .deb needs dpkg")
endif()
file(GLOB_RECURSE files ${STAGE}/*)
set(size 0)
foreach(f ${files})
  file(SIZE ${f} s)
  math(EXPR size "${size} + (${s} + 1023) / 1024")
endforeach()
file(READ ${CONTROL} control)
string(REPLACE "\nMaintainer:" "\nArchitecture: ${arch}\nInstalled-Size: ${size}\nMaintainer:" control "${control}")
file(MAKE_DIRECTORY ${STAGE}/DEBIAN)
file(WRITE ${STAGE}/DEBIAN/control "${control}")
set(deb ${OUT_DIR}/${NAME}_${VERSION}_${arch}.deb)
execute_process(COMMAND dpkg-deb --root-owner-group --build ${STAGE} ${deb} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dpkg-deb could not pack ${STAGE}")
endif()
message(STATUS "Made ${deb}")
