# Checks the built stub: the locator record's signature occurs exactly once in
# the file, and the record's numbers there are still the placeholders that
# src/state/own_locator_record.cpp gives them (nothing moved or fixed it up).
# mksfx takes the first copy of the signature for the record, and so does
# the header check, so a second copy would break every self-extractor.
#
#   cmake -DSTUB=path/to/sfxstub -P check_locator.cmake
#
# A stub that fails is removed, so that nothing goes on to use it.
cmake_minimum_required(VERSION 3.25)

if(NOT STUB)
  message(FATAL_ERROR "check_locator: STUB is not set")
endif()

set(signature "7178760173667802")                    # "qxv" 01 "sfx" 02
set(placeholders "ffffffff000000000000000000000000")   # crc, length, settings, end

function(reject why)
  file(REMOVE "${STUB}")
  message(FATAL_ERROR "check_locator: ${STUB}: ${why}")
endfunction()

file(READ "${STUB}" image HEX)

# Byte offsets of every copy; a match of the hex text that starts in the
# middle of a byte is no copy.
set(copies)
set(from 0)
while(TRUE)
  string(SUBSTRING "${image}" ${from} -1 rest)
  string(FIND "${rest}" "${signature}" at)
  if(at EQUAL -1)
    break()
  endif()
  math(EXPR at "${from} + ${at}")
  math(EXPR odd "${at} % 2")
  if(odd EQUAL 0)
    list(APPEND copies ${at})
  endif()
  math(EXPR from "${at} + 1")
endwhile()

list(LENGTH copies count)
if(NOT count EQUAL 1)
  reject("the locator signature occurs ${count} times; it must occur once")
endif()

list(GET copies 0 at)
math(EXPR numbers "${at} + 16")
string(SUBSTRING "${image}" ${numbers} 32 found)
if(NOT found STREQUAL placeholders)
  math(EXPR offset "${at} / 2")
  reject("the locator record at offset ${offset} holds ${found}, not the placeholders")
endif()
