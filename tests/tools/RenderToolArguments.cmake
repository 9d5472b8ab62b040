# Runs vestrel-render with arguments it must refuse and with ones it must take.
# Run by CTest as
#   cmake -DTOOL=<vestrel-render> -DPRESETS=<resources/presets> -DWORK=<scratch folder> -P RenderToolArguments.cmake
# A refusal is an exit code other than 0 with a message on the error stream and no
# file written. A crash or a hang is no refusal: either fails the test. Needs bash for
# the file size limit that stands in for a full disk.

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(out "${WORK}/rendered.wav")

# The tool with the arguments after the message pattern must refuse them. When
# `launcher` is set, the tool runs through it (a command that ends in exec "$@").
function(expect_refusal pattern)
    file(REMOVE "${out}")
    execute_process(COMMAND ${launcher} "${TOOL}" --out "${out}" ${ARGN}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 60)
    if(NOT result MATCHES "^[1-9][0-9]*$")
        message(SEND_ERROR "${ARGN}: expected a refusal, got exit '${result}'\n${output}${errors}")
    elseif(NOT errors MATCHES "${pattern}")
        message(SEND_ERROR "${ARGN}: expected a message matching '${pattern}', got:\n${errors}")
    endif()
    if(EXISTS "${out}")
        message(SEND_ERROR "${ARGN}: refused, yet wrote ${out}")
    endif()
endfunction()

# The tool with these arguments must render.
function(expect_render)
    file(REMOVE "${out}")
    execute_process(COMMAND "${TOOL}" --out "${out}" ${ARGN}
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 120)
    if(NOT result STREQUAL "0" OR NOT EXISTS "${out}")
        message(SEND_ERROR "${ARGN}: expected a rendering, got exit '${result}'\n${output}${errors}")
    endif()
endfunction()

# Sample rates outside 8000 to 384000 Hz, or not numbers at all.
expect_refusal("outside 8000 to 384000 Hz" --rate 0)
expect_refusal("outside 8000 to 384000 Hz" --rate -48000)
expect_refusal("outside 8000 to 384000 Hz" --rate 7999)
expect_refusal("outside 8000 to 384000 Hz" --rate 384001)
expect_refusal("not a number" --rate abc)
expect_refusal("not a number" --rate 48k)
expect_refusal("not a number" --rate nan)

# Options without their value, and options the tool doesn't have.
expect_refusal("--preset needs a value" --preset)
expect_refusal("--preset needs a value" --preset --rate 48000)
expect_refusal("--rate needs a value" --rate)
expect_refusal("unknown option --speed" --speed 2)

# Presets that are missing, not regular files, or that no parser should take.
string(REPEAT "<a>" 100000 opening)
string(REPEAT "</a>" 100000 closing)
file(WRITE "${WORK}/deep.xml" "<PARAMS>${opening}${closing}</PARAMS>")
file(WRITE "${WORK}/notes.xml" "just some notes")
execute_process(COMMAND mkfifo "${WORK}/fifo.xml" RESULT_VARIABLE fifoMade)
file(CREATE_LINK /dev/zero "${WORK}/zero.xml" SYMBOLIC)

expect_refusal("no such file" --preset "${WORK}/missing.xml")
expect_refusal("nested too deep" --preset "${WORK}/deep.xml")
expect_refusal("not XML" --preset "${WORK}/notes.xml")
expect_refusal("not a regular file" --preset "${WORK}/zero.xml")
if(fifoMade STREQUAL "0")
    expect_refusal("not a regular file" --preset "${WORK}/fifo.xml")
endif()

# The ends of the range, a rate written as a decimal exponent, and a factory preset.
expect_render(--rate 8000 --preset "${PRESETS}/init_clean.xml")
expect_render(--rate 384000)
expect_render(--rate 4.41e4)

# XML the plug-in refuses, whatever its parser thinks of it: another program's root,
# the plug-in's own settings file, a picture, and a parameter tree naming nothing the
# plug-in has. It kept its default sound, which passed for the preset's.
file(WRITE "${WORK}/other-root.xml" "<SETTINGS><PARAM id=\"filterCutoff\" value=\"400\"/></SETTINGS>")
file(WRITE "${WORK}/settings.xml" "<PROPERTIES><VALUE name=\"displayScale\" val=\"1.25\"/></PROPERTIES>")
file(WRITE "${WORK}/picture.svg" "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" height=\"8\"><rect width=\"8\" height=\"8\"/></svg>")
file(WRITE "${WORK}/unknown.xml" "<PARAMS><PARAM id=\"noSuchParameter\" value=\"1\"/></PARAMS>")

foreach(refused other-root.xml settings.xml picture.svg unknown.xml)
    expect_refusal("not a Vestrel preset" --preset "${WORK}/${refused}")
endforeach()

# A disk that takes all but the last few kilobytes of the WAV file (a limit on the
# size of the files the tool may write stands in for it; the signal the system sends
# then is ignored, as a full disk sends none). Only the final flush fails there,
# which went unseen: the tool said the demo was written.
expect_render(--rate 8000)
file(SIZE "${out}" fullSize)
math(EXPR limitKilobytes "(${fullSize} - 4096) / 1024")
set(launcher bash -c "trap '' XFSZ && ulimit -f ${limitKilobytes} && exec \"$@\"" bash)
expect_refusal("could not write .*rendered.wav" --rate 8000)
unset(launcher)
file(GLOB leftovers "${WORK}/.rendered.vestrel-tmp-*")
if(leftovers)
    message(SEND_ERROR "a failed write left ${leftovers}")
endif()

# A WAV file written into a folder of the user's: long untouched temporary files of
# other programs there (the framework's generic name, which any program built on it
# makes) stay; only the render's own leftover of a killed write goes.
set(music "${WORK}/music")
file(MAKE_DIRECTORY "${music}")
set(theirs .mix_temp1.wav .take_temp1a2b3c4d.wav .master_temp00c0ffee.wav)
foreach(name ${theirs} .take.vestrel-tmp-1a2b3c4d.wav)
    file(WRITE "${music}/${name}" "theirs")
    execute_process(COMMAND touch -d "1 hour ago" "${music}/${name}")
endforeach()
set(renderedOut "${out}")
set(out "${music}/take.wav")
expect_render(--rate 8000)
set(out "${renderedOut}")
foreach(name ${theirs})
    if(NOT EXISTS "${music}/${name}")
        message(SEND_ERROR "rendering into ${music} removed another program's ${name}")
    endif()
endforeach()
if(EXISTS "${music}/.take.vestrel-tmp-1a2b3c4d.wav")
    message(SEND_ERROR "the render's own leftover of a killed write stayed")
endif()

# An output path that holds something other than a file: refused with a message,
# and left as it was (a folder stays a folder, a FIFO a FIFO, a device a device).
# Device nodes only where the test may make them.
file(MAKE_DIRECTORY "${WORK}/empty-folder")
execute_process(COMMAND mkfifo "${WORK}/out-fifo" RESULT_VARIABLE outFifoMade)
set(notFiles "empty-folder|-d")
if(outFifoMade STREQUAL "0")
    list(APPEND notFiles "out-fifo|-p")
endif()
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(uid STREQUAL "0")
    execute_process(COMMAND mknod "${WORK}/null" c 1 3 RESULT_VARIABLE deviceMade)
    if(NOT deviceMade STREQUAL "0")
        message(SEND_ERROR "root could not make a device node in ${WORK}")
    endif()
    file(CREATE_LINK "${WORK}/null" "${WORK}/null-link.wav" SYMBOLIC)
    list(APPEND notFiles "null|-c" "null-link.wav|-c")
endif()
foreach(entry ${notFiles})
    string(REGEX REPLACE "\\|.*" "" name "${entry}")
    string(REGEX REPLACE ".*\\|" "" kind "${entry}")
    execute_process(COMMAND "${TOOL}" --out "${WORK}/${name}" --rate 8000
        RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors TIMEOUT 60)
    if(NOT result MATCHES "^[1-9][0-9]*$")
        message(SEND_ERROR "--out ${name}: expected a refusal, got exit '${result}'\n${output}${errors}")
    elseif(NOT errors MATCHES "could not write .*${name}: .*not (to )?a regular file")
        message(SEND_ERROR "--out ${name}: expected a message that it is not a regular file, got:\n${errors}")
    endif()
    execute_process(COMMAND test ${kind} "${WORK}/${name}" RESULT_VARIABLE stillThere)
    if(NOT stillThere STREQUAL "0")
        message(SEND_ERROR "--out ${name}: no longer what it was (test ${kind} fails)")
    endif()
endforeach()
execute_process(COMMAND test -L "${WORK}/null-link.wav" RESULT_VARIABLE linkKept)
if(uid STREQUAL "0" AND NOT linkKept STREQUAL "0")
    message(SEND_ERROR "the link to a device is no longer a link")
endif()
file(GLOB leftovers "${WORK}/.*vestrel-tmp-*")
if(leftovers)
    message(SEND_ERROR "a refused write left ${leftovers}")
endif()
file(REMOVE "${WORK}/null" "${WORK}/null-link.wav")
