list(APPEND EXCHANGE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/Bidding.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CertificateAuthority.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CertificateFacts.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Corrections.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Deals.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DealScheduler.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Guard.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LotMarket.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LotPricing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LoginSignature.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Logins.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PeriodTimer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ReferenceData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SessionKeys.cpp
  ${CMAKE_CURRENT_LIST_DIR}/Sessions.cpp
)
