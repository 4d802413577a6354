# Writes the resource-script lines for the executable's icon from an ICO file:
# RT_ICON 1 holds the file's image (its bytes from 22 on, after the 6-byte
# header and the one 16-byte directory entry) and RT_GROUP_ICON 129 the
# 20-byte group naming it. The group entry repeats the ICO entry's width,
# height, colour count, reserved byte and bit count, with planes 1 and the
# 16-bit icon identifier in place of the image offset.
#
#   cmake -DICON=<file.ico> -DOUTPUT=<file.rc> -P icon_resources.cmake
cmake_minimum_required(VERSION 3.22)

if(NOT DEFINED ICON OR NOT DEFINED OUTPUT)
  message(FATAL_ERROR "usage: cmake -DICON=<file.ico> -DOUTPUT=<file.rc> -P icon_resources.cmake")
endif()

file(SIZE "${ICON}" size)
if(size LESS_EQUAL 22)
  message(FATAL_ERROR "${ICON}: ${size} bytes, too short for an icon file with one image")
endif()

file(READ "${ICON}" entry OFFSET 6 LIMIT 16 HEX)
file(READ "${ICON}" image OFFSET 22 HEX)
math(EXPR image_size "${size} - 22")

# The image as 16-bit little-endian words, eight to a line; an odd last byte
# goes in as a one-byte string.
string(LENGTH "${image}" hex_length)
math(EXPR odd "${image_size} % 2")
set(last "")
if(odd)
  math(EXPR last_at "${hex_length} - 2")
  string(SUBSTRING "${image}" ${last_at} 2 last_byte)
  string(SUBSTRING "${image}" 0 ${last_at} image)
  set(last "\"\\x${last_byte}\"")
endif()
string(REGEX REPLACE "(..)(..)" "0x\\2\\1, " words "${image}")
set(word "0x...., ")
string(REGEX REPLACE "(${word}${word}${word}${word}${word}${word}${word}${word})" "\\1\n  " words "${words}")
string(REPLACE ", \n" ",\n" words "${words}")
string(REGEX REPLACE "[ \n,]+$" "" words "${words}")
if(last)
  if(words)
    string(APPEND words ",\n  ")
  endif()
  string(APPEND words "${last}")
endif()

# The entry as little-endian words: width and height, colour count and
# reserved byte, planes (replaced), bit count.
string(SUBSTRING "${entry}" 0 8 fields)
string(SUBSTRING "${entry}" 12 4 bit_count)
string(REGEX REPLACE "(..)(..)(..)(..)" "0x\\2\\1, 0x\\4\\3" size_colours "${fields}")
string(REGEX REPLACE "(..)(..)" "0x\\2\\1" bit_count "${bit_count}")
get_filename_component(name "${ICON}" NAME)

file(WRITE "${OUTPUT}.tmp" "// Made by the build from ${name}; do not edit.

1 3 // RT_ICON
BEGIN
  ${words}
END

129 14 // RT_GROUP_ICON: reserved, type 1 (icon), one entry
BEGIN
  0, 1, 1,
  ${size_colours}, 1, ${bit_count}, ${image_size}L, 1
END
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
