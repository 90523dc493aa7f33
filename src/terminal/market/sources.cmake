list(APPEND TERMINAL_LOGIC_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DemandPrices.cpp
)
# The lot page: list request and answer, paging, card and selection decisions.
list(APPEND TERMINAL_LOGIC_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/BidHistory.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LotAlerts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LotCardData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LotListModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LotListRequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LotMarketService.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LotSelection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SortSums.cpp
  ${CMAKE_CURRENT_LIST_DIR}/TemplateCaptions.cpp
)
# Its widgets: the grid with its header and cells, the lot card, the page binding.
list(APPEND TERMINAL_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/LotGridDelegate.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LotGridHeader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LotGridView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LotPageController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CardWidgets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PanelWidgets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LotCardView.cpp
)
# The frames beside the lot grid (delivery bases, comparison with the first version)
# and the address lots of period 5 with their card.
list(APPEND TERMINAL_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DeliveryBases.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DeliveryBasesDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LotComparison.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AddressPageController.cpp
)
# The bid panel: its request and checks, and the lists the lot panels read.
list(APPEND TERMINAL_LOGIC_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/BidPanelRules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BuyDemandRequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LotPanelService.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LotPanelLists.cpp
)
list(APPEND TERMINAL_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/BidPanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BidPanelLayout.cpp
  ${CMAKE_CURRENT_LIST_DIR}/BidHistoryView.cpp
)
# The payment-conditions and shippers dialogs: their rules, then the widgets.
list(APPEND TERMINAL_LOGIC_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/PaymentConditionsRules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShippersRules.cpp
)
list(APPEND TERMINAL_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/PaymentConditionDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ShippersView.cpp
)
# The typed page models of the lot and address lists, and the cards' shared view.
list(APPEND TERMINAL_LOGIC_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/AddressPageModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LotPageModel.cpp
)
list(APPEND TERMINAL_UI_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/AddressCardView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CardView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LotFilterControls.cpp
)
