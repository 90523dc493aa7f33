list(APPEND TERMINAL_LOGIC_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ComboContent.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DisplayFormat.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileVersion.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Misc.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReferenceLists.cpp
)
list(APPEND TERMINAL_UI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/MiscWidgets.cpp)
list(APPEND TERMINAL_UI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/AmountSpinBox.cpp)
# What every list page is without its widgets: paging, rows by identifier, the rows of a grid.
list(APPEND TERMINAL_LOGIC_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ListPageModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ListPaging.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ListTableModel.cpp
)
