# The start-up: the application module that wires the start-up components together.
list(APPEND TERMINAL_UI_SOURCES ${CMAKE_CURRENT_LIST_DIR}/ApplicationModule.cpp)
