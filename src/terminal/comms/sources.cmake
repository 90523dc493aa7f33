# The traders list, the messages frame and the deposit frame: rules without widgets in
# the logic library, the frames and the traders page's loader in the widget library.
list(APPEND TERMINAL_LOGIC_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DepositRules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MessageBook.cpp
)
list(APPEND TERMINAL_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DepositView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MessagesView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TradersList.cpp
)
