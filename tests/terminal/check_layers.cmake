# The terminal's folders in layers, lowest first. A file may include files of its own
# folder and of lower layers only; folders of one layer (separated by '|') do not include
# each other. "." is src/terminal itself (main.cpp). A new folder must be placed here.
#
#   cmake -DTERMINAL_SRC=<src/terminal> -P check_layers.cmake
set(layers
  "app"
  "service"
  "common"
  "common/ui"
  "login|deploy"
  "trading"
  "market"
  # The deals page's model, card and document writer: it reads the lot page's
  # shipper, sort-sum and template helpers, and the pages folder hosts its widgets.
  # Own demands, corrections, withdrawals: panels over the lot market, placed on the pages.
  "deals|demands"
  "pages"
  # The traders list loads the traders page; the frames sit on pages of the window.
  "comms"
  "session"
  "shell"
  "."
)

if(NOT TERMINAL_SRC OR NOT IS_DIRECTORY "${TERMINAL_SRC}")
  message(FATAL_ERROR "TERMINAL_SRC must name the terminal's source folder")
endif()

set(rank 0)
set(known)
foreach(layer IN LISTS layers)
  string(REPLACE "|" ";" folders "${layer}")
  foreach(folder IN LISTS folders)
    set(rank_of_${folder} ${rank})
    list(APPEND known "${folder}")
  endforeach()
  math(EXPR rank "${rank} + 1")
endforeach()

# The folder (as listed above) that holds `path` (relative to TERMINAL_SRC): the longest
# listed folder that is a prefix of its directory; empty when none is.
function(folder_of path out)
  get_filename_component(dir "${path}" DIRECTORY)
  if(dir STREQUAL "")
    set(${out} "." PARENT_SCOPE)
    return()
  endif()
  set(best "")
  foreach(folder IN LISTS known)
    if(folder STREQUAL ".")
      continue()
    endif()
    if(dir STREQUAL folder OR dir MATCHES "^${folder}/")
      string(LENGTH "${folder}" n)
      string(LENGTH "${best}" m)
      if(n GREATER m)
        set(best "${folder}")
      endif()
    endif()
  endforeach()
  set(${out} "${best}" PARENT_SCOPE)
endfunction()

file(GLOB_RECURSE sources RELATIVE "${TERMINAL_SRC}" "${TERMINAL_SRC}/*.h" "${TERMINAL_SRC}/*.cpp")
set(problems)
foreach(source IN LISTS sources)
  folder_of("${source}" from)
  if(from STREQUAL "")
    list(APPEND problems "${source}: its folder has no layer in check_layers.cmake")
    continue()
  endif()
  get_filename_component(sourceDir "${source}" DIRECTORY)
  file(STRINGS "${TERMINAL_SRC}/${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" name "${line}")
    # Beside the including file first, then from src/terminal; anything else (wire,
    # Qt) lies outside the terminal.
    if(NOT sourceDir STREQUAL "" AND EXISTS "${TERMINAL_SRC}/${sourceDir}/${name}")
      set(target "${sourceDir}/${name}")
    elseif(EXISTS "${TERMINAL_SRC}/${name}")
      set(target "${name}")
    else()
      continue()
    endif()
    get_filename_component(target "${TERMINAL_SRC}/${target}" ABSOLUTE)
    file(RELATIVE_PATH target "${TERMINAL_SRC}" "${target}")
    folder_of("${target}" to)
    if(to STREQUAL from)
      continue()
    endif()
    if(to STREQUAL "")
      list(APPEND problems "${source}: includes ${name}, whose folder has no layer in check_layers.cmake")
    elseif(NOT rank_of_${to} LESS rank_of_${from})
      list(APPEND problems "${source}: ${from}/ must not include ${name} (${to}/ is not below it)")
    endif()
  endforeach()
endforeach()

if(problems)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "Folder dependencies of the terminal run the wrong way:\n  ${text}")
endif()
list(LENGTH sources count)
message(STATUS "${count} files of the terminal include only their own folder and lower layers")
