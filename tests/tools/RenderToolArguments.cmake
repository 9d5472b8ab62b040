# Runs vestrel-render with arguments it must refuse and with ones it must take.
# Run by CTest as
#   cmake -DTOOL=<vestrel-render> -DPRESETS=<resources/presets> -DWORK=<scratch folder> -P RenderToolArguments.cmake
# A refusal is an exit code other than 0 with a message on the error stream and no
# file written. A crash or a hang is no refusal: either fails the test.

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(out "${WORK}/rendered.wav")

# The tool with the arguments after the message pattern must refuse them.
function(expect_refusal pattern)
    file(REMOVE "${out}")
    execute_process(COMMAND "${TOOL}" --out "${out}" ${ARGN}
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
