# Own demands, corrections and withdrawals: the correction and own-demands list logic,
# then the panels and the page bindings.
list(APPEND TERMINAL_LOGIC_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CorrectionRequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CorrectionRules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CorrectionService.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CounterQueue.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SelfDemandsList.cpp
)
list(APPEND TERMINAL_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/LotPageCorrections.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LotPageCounters.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SelfDemandsController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CorrectionPanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CorrectionPanelLayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/OwnDemandCardView.cpp
)
# The own-demands page's typed model.
list(APPEND TERMINAL_LOGIC_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/OwnDemandsModel.cpp
)
