# SPDX-License-Identifier: GPL-3.0-or-later
# Warnings and sanitizers for our own code, linked by every target.
add_library(velmora_warnings INTERFACE)
target_compile_options(velmora_warnings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wconversion -Wshadow>
  $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra -Wpedantic -Wconversion>)

if(VELMORA_SANITIZE)
  target_compile_options(velmora_warnings INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(velmora_warnings INTERFACE -fsanitize=address,undefined)
endif()
