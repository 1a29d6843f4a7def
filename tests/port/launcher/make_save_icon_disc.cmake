# Makes the save icon test discs: a boot executable assembled and linked by
# the processor family's own tools (binutils-mipsel-linux-gnu), its icon
# files copied out of the object, and ISO images made by xorriso: disc.iso
# with a good icon, short.iso with a 19-byte one. Run with -DTOOL_AS=...
# -DTOOL_LD=... -DTOOL_OBJCOPY=... -DTOOL_XORRISO=... -DSOURCES=... -DWORK=...
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${ARGN} failed: ${errors}")
  endif()
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/disc/ICONS" "${WORK}/short/ICONS")
run("${TOOL_AS}" -EL -o save_icons.o "${SOURCES}/save_icons.s")
run("${TOOL_LD}" -EL -static -nostdlib -z max-page-size=16 -z common-page-size=16 -T "${SOURCES}/save_icons.ld"
    -o QRVM_518.30 save_icons.o)
run("${TOOL_OBJCOPY}" -O binary -j .icon save_icons.o disc/ICONS/VQ3.ICO)
run("${TOOL_OBJCOPY}" -O binary -j .short_icon save_icons.o short/ICONS/VQ3.ICO)
file(COPY_FILE "${WORK}/QRVM_518.30" "${WORK}/disc/QRVM_518.30")
file(COPY_FILE "${WORK}/QRVM_518.30" "${WORK}/short/QRVM_518.30")
run("${TOOL_XORRISO}" -as mkisofs -quiet -V TOVIKICONS -o disc.iso disc)
run("${TOOL_XORRISO}" -as mkisofs -quiet -V TOVIKICONS -o short.iso short)
file(TOUCH "${WORK}/done")
