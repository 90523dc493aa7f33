# Widgets shared by the window and its pages: page parts, panel buttons, key filters,
# and the binding of the logic's control changes to widgets.
list(APPEND TERMINAL_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Captions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ControlBinding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ControlTable.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FitLabel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KeyFilter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageKit.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PanelButton.cpp
)
# The list pages' shared widget parts: the list grid, its header and cells, the page controller.
list(APPEND TERMINAL_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ListGridDelegate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ListGridHeader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ListGridView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ListPageController.cpp
)
