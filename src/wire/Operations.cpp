/*
 * Describes the SOAP services as static tables and builds messages from them. Each interface has a
 * name, a namespace, an endpoint path and its operations; each operation has ordered parts with a
 * direction, and a result type. Each table is built on the first call to its accessor and kept in
 * a function-local static. findRecord gives the field layout of each record type. makeRequest and
 * makeResponse walk an operation's parts in declared order, take a caller's value by
 * case-insensitive name, and fill every part not given with a default value, filling record fields
 * through findRecord.
 */
#include "Operations.h"

#include <QHash>

namespace wire {

using namespace contracts;

namespace {

// Direction defaults to In. The type namespace and type name stay empty unless given; emptyValue
// passes them on to array and record values, and findRecord looks up a record's fields by that
// type name.
PartInfo part(const char *name, PartType type, PartDir dir = PartDir::In, const QString &typeNs = {},
              const char *typeName = "")
{
    return PartInfo{QString::fromLatin1(name), type, dir, typeNs, QString::fromLatin1(typeName)};
}

// The prefix sets the direction: "io" parts are InOut and appear in both the request and the
// response; "out" parts appear only in the response; "in" parts appear only in the request.
PartInfo inStr(const char *n) { return part(n, PartType::String); }
PartInfo ioStr(const char *n) { return part(n, PartType::String, PartDir::InOut); }
PartInfo outStr(const char *n) { return part(n, PartType::String, PartDir::Out); }
PartInfo inInt(const char *n) { return part(n, PartType::Int); }
PartInfo ioInt(const char *n) { return part(n, PartType::Int, PartDir::InOut); }
PartInfo ioDouble(const char *n) { return part(n, PartType::Double, PartDir::InOut); }
// The result is always a part named "return" with direction Out. makeResponse renames whatever
// value it is given to this name.
PartInfo returns(PartType t) { return part("return", t, PartDir::Out); }

// Every list ends with ErrMsg and then ErrCode, both InOut. QAC adds the AllCount and FindCount
// counters between Response and the error parts. Example: Shape::Q gives three parts: Request,
// ErrMsg and ErrCode.
QVector<PartInfo> shapeParts(Shape s)
{
    switch (s) {
    case Shape::QA:
        return {inStr("Request"), ioStr("Response"), ioStr("ErrMsg"), ioInt("ErrCode")};
    case Shape::Q:
        return {inStr("Request"), ioStr("ErrMsg"), ioInt("ErrCode")};
    case Shape::A:
        return {ioStr("Response"), ioStr("ErrMsg"), ioInt("ErrCode")};
    case Shape::QAC:
        return {inStr("Request"), ioStr("Response"), ioInt("AllCount"), ioInt("FindCount"), ioStr("ErrMsg"),
                ioInt("ErrCode")};
    case Shape::Reset:
        return {ioStr("ErrMsg"), ioInt("ErrCode")};
    case Shape::Time:
    // Time and Special get no parts here. buildEngl gives Time a DateTime result and no parts, and
    // sends Special rows to ppParts.
    case Shape::Special:
        break;
    }
    return {};
}

// One line of the IENGL_SERV table. `used` becomes usedByTerminal. `terminator` is what
// requestText hands to the request writer for this operation.
struct Row
{
    const char *name;
    Shape shape;
    bool used;
    // Hash is the default for rows that name no terminator. requestText also falls back to Hash
    // for an operation it cannot find.
    Terminator terminator = Terminator::Hash;
};

// Interface order; the "PP" operations (77-80) get their own parts below.
const Row kEnglRows[] = {
    {"ResetInterface", Shape::Reset, true},
    {"GetTime", Shape::Time, true},
    {"GetSections", Shape::A, false},
    {"GetSessionTime", Shape::QA, false},
    {"GetSessions", Shape::QA, true},
    {"SetSessionForTrader", Shape::QA, true},
    {"GetPeriods", Shape::QA, true},
    {"SetPeriod", Shape::Q, true},
    {"GetPeriodState", Shape::QA, true},
    {"SetPeriodState", Shape::Q, true},
    {"GetSaleDemands", Shape::QAC, true},
    {"GetBuyDemands", Shape::QAC, true},
    {"GetDeals", Shape::QAC, true},
    {"GetInfoTraders", Shape::QAC, true},
    {"GetGoodByDeal", Shape::QA, true},
    {"GetRootGoodByDeal", Shape::QA, false},
    {"GetDemandInfo", Shape::QA, true},
    {"GetAllFinance", Shape::QA, true, Terminator::TrailingDel},
    {"GetOriginalDemandInfo", Shape::QA, true},
    {"GetRootDemandInfo", Shape::QA, false},
    {"GetOriginalRootDemandInfo", Shape::QA, false},
    {"DelDeal", Shape::Q, true},
    {"DelEngDemandById", Shape::Q, false},
    {"DelEngLastBuyDemandById", Shape::Q, true},
    {"AddEngDemand", Shape::QA, true},
    {"AddEngRootDemand", Shape::QA, false},
    {"EditEngDemand", Shape::QA, true},
    {"EditEngCombinedDemand", Shape::QA, true},
    {"EditNewEngRootDemand", Shape::QA, false},
    {"AddEngAlterRootDemand", Shape::QA, false},
    {"GetCrossRootDemandInfo", Shape::QA, false},
    {"AddEngAlterDemand", Shape::QA, true},
    {"GetCrossDemandInfo", Shape::QA, true},
    {"FixedDeals", Shape::Q, true},
    {"GetSalerBuyerState", Shape::QA, true},
    {"GetBuyerClients", Shape::QA, true},
    {"SetTradeTime", Shape::Q, true},
    {"GetFirmsParamsByDeal", Shape::QA, true},
    {"GetTradersParamsByDeal", Shape::QA, true},
    {"GetDealParamsByID", Shape::QA, true},
    {"GetCorrectedDemands", Shape::QAC, true},
    {"NoDemandForDeal", Shape::Q, true},
    {"Create_Deals_For_Sched", Shape::Q, true},
    {"SetSessionStage", Shape::Q, true},
    {"GetSessionStage", Shape::QA, true},
    {"GetAllTraders", Shape::QA, true},
    {"GetActiveTraders", Shape::QA, true},
    {"SendMessage", Shape::QA, true},
    {"ReceiveMessage", Shape::QA, true},
    {"GetCountNewMsg", Shape::QA, false},
    {"GetAllDelivery", Shape::A, true},
    {"GetAllDeliveryPeriod", Shape::QA, true},
    {"GetAllDeliveryMethod", Shape::A, false},
    {"GetMessageTempl", Shape::QA, true},
    {"GetGoodsBasis", Shape::QA, true},
    {"GetGoodsBasisInfo", Shape::QA, true},
    {"GetSessionCurrency", Shape::QA, true, Terminator::None},
    {"SetTradeTimeReduct", Shape::Q, false},
    {"SetPriceStep", Shape::Q, true},
    {"SetPriceStepReduct", Shape::Q, false},
    {"GetReductTimeAll", Shape::QA, false},
    {"SetAccessCorrection", Shape::Q, false},
    {"SetEditSign", Shape::Q, false},
    {"SetObservedDemand", Shape::Q, true, Terminator::TrailingDel},
    {"GetNameFormField", Shape::QA, true},
    {"GetNameGridField", Shape::QA, true},
    {"GetQuarterList", Shape::QA, false},
    {"GetBranchesList", Shape::QA, true},
    {"GetDealsEdIzm", Shape::QA, true, Terminator::TrailingDel},
    {"GetFirmDepositInfo", Shape::QAC, true},
    {"SetNeedControlDeposit", Shape::Q, true},
    {"SetExcludedFDC", Shape::Q, true},
    {"SetNeedControlLotVal", Shape::Q, false},
    {"GetPaymentMoments", Shape::A, true},
    {"GetVolumes", Shape::A, true},
    {"GetPaymentConditions", Shape::A, true},
    {"GetPaymentCondTxt", Shape::QA, true, Terminator::TrailingDel},
    {"GetSessionsPP", Shape::Special, false},
    {"GetDemandInfoPP", Shape::Special, false},
    {"GetSaleDemandsPP", Shape::Special, false},
    {"GetDealsPP", Shape::Special, false},
    {"GetCargoParamsByDeal", Shape::QA, true},
    {"SetNeedControlActive", Shape::Q, false},
    {"GetGoodDeliverySchedule", Shape::QA, false},
    {"GetGoodHourlyDeliverySchedule", Shape::QA, false},
    {"DelAlterDemand", Shape::Q, false},
    {"GetDealsProtocol", Shape::QA, true},
    {"GetLotsNoDeals", Shape::QA, false},
    {"GetElectricitySupplyScheduleByDeal", Shape::QA, false},
    {"GetAllCurrency", Shape::QA, true, Terminator::None},
    {"GetAllKurVal", Shape::QA, true, Terminator::None},
    {"GetDealsTypeMarket", Shape::QA, true, Terminator::None},
    {"GetSaleDemandsAddr", Shape::QAC, true},
    {"GetDemandInfoAddr", Shape::QA, true},
    {"SetSpecAdmissionDeposit", Shape::Q, true, Terminator::DelHash},
    {"SetAddressDeals", Shape::Q, true},
    // Added by this exchange: held until the caller's data changes (historical servers
    // answer it as an unknown operation).
    {"WaitForChange", Shape::QA, false},
    // This exchange's own: the audit trail for the staff and the regulator.
    {"GetAuditTrail", Shape::QAC, true},
    // This exchange's own: every accepted bid of one lot, for the lot card's history.
    {"GetBidHistory", Shape::QAC, true},
};

// Builds the parts of the four Special operations by exact, case-sensitive name. Their record and
// array parts carry TimberClassesNs and a type name that buildRecords describes, so emptyValue can
// fill them field by field. A name that matches no branch gets only the two error parts.
QVector<PartInfo> ppParts(const QString &name)
{
    const PartInfo errs[] = {ioStr("ErrMsg"), ioInt("ErrCode")};
    QVector<PartInfo> p;
    if (name == QLatin1String("GetSessionsPP")) {
        p = {inStr("p_ID_LANGUAGE"),
             part("p_Arr_TSessionInfo", PartType::Array, PartDir::InOut, TimberClassesNs, "TSessionInfo")};
    } else if (name == QLatin1String("GetDemandInfoPP")) {
        p = {inInt("p_ID_Session"), inInt("p_ID_Section"), inStr("p_ID_LANGUAGE"), inInt("p_ID_Demand"),
             part("p_DemandInfoPP", PartType::Record, PartDir::InOut, TimberClassesNs, "TDemandInfoPP")};
    } else if (name == QLatin1String("GetSaleDemandsPP")) {
        p = {inInt("p_ID_Session"),
             inInt("p_ID_Section"),
             inStr("p_ID_LANGUAGE"),
             inInt("p_Display_Sign"),
             inInt("p_CURRENT_PAGE_NUM"),
             part("p_DemandFilter", PartType::Record, PartDir::In, TimberClassesNs, "TDemandFilter"),
             part("ViewSummary", PartType::Record, PartDir::InOut, TimberClassesNs, "TViewSummary"),
             part("p_Arr_TDemandInfoPP", PartType::Array, PartDir::InOut, TimberClassesNs, "TDemandInfoPP")};
    } else if (name == QLatin1String("GetDealsPP")) {
        p = {inInt("p_ID_Session"),
             inInt("p_ID_Section"),
             inStr("p_ID_LANGUAGE"),
             inInt("p_CURRENT_PAGE_NUM"),
             part("ViewSummary", PartType::Record, PartDir::InOut, TimberClassesNs, "TViewSummary"),
             part("p_Arr_TDealInfoPP", PartType::Array, PartDir::InOut, TimberClassesNs, "TDealInfoPP")};
    }
    // The error parts are added after the branch so they come last, in the same order shapeParts
    // uses.
    p.append(errs[0]);
    p.append(errs[1]);
    return p;
}

// op.index is the row's position in kEnglRows. Inserting, removing or reordering a row therefore
// shifts the index of every operation after it. The table also sets each name, shape, flag and
// terminator.
InterfaceInfo buildEngl()
{
    // The fourth member, the operation list, starts empty and is filled by the loop below.
    InterfaceInfo i{QStringLiteral("IENGL_SERV"), EnglServNs, QStringLiteral("/soap/IENGL_SERV"), {}};
    int index = 0;
    for (const Row &r : kEnglRows) {
        OperationInfo op;
        op.index = index++;
        op.name = QString::fromLatin1(r.name);
        op.shape = r.shape;
        op.usedByTerminal = r.used;
        op.terminator = r.terminator;
        if (r.shape == Shape::Time) {
            op.result = returns(PartType::DateTime);
        } else {
            // Special rows must go to ppParts, because shapeParts returns no parts for them. Every
            // row except Time gets a Bool result.
            op.parts = r.shape == Shape::Special ? ppParts(op.name) : shapeParts(r.shape);
            op.result = returns(PartType::Bool);
        }
        i.operations.append(op);
    }
    return i;
}

// Unlike buildEngl, the caller passes the index explicitly. Shape and terminator keep the defaults
// of OperationInfo, and usedByTerminal is false unless `used` is given.
OperationInfo op(int index, const char *name, QVector<PartInfo> parts, PartType result, bool used = false)
{
    OperationInfo o;
    o.index = index;
    o.name = QString::fromLatin1(name);
    o.parts = std::move(parts);
    o.result = returns(result);
    o.usedByTerminal = used;
    return o;
}

// A record part in namespace `ns` whose fields emptyValue can fill when findRecord knows `type`.
PartInfo rec(const char *name, PartDir dir, const QString &ns, const char *type)
{
    return part(name, PartType::Record, dir, ns, type);
}

// Uses the same endpoint path as buildLoginSrv; the two interfaces differ in namespace and name.
// Most operations have a None result, so makeResponse adds no "return" part for them and the
// answer travels in the InOut record parts.
InterfaceInfo buildLogin()
{
    InterfaceInfo i{QStringLiteral("ILogin"), LoginNs, QStringLiteral("/soap/ILoginSRV"), {}};
    i.operations = {
        op(0, "GetServerDateTime", {}, PartType::Double, true),
        op(1, "LoginByPassword",
           {rec("AuthorisationData", PartDir::In, LoginClassesNs, "TAuthorisationData"),
            rec("AuthorizedUserData", PartDir::InOut, LoginClassesNs, "TAuthorizedUserData")},
           PartType::None, true),
        op(2, "GetTempKey", {ioStr("TempKey")}, PartType::None, true),
        op(3, "GetServerUTCDateTime", {ioDouble("ServerDateTime")}, PartType::None),
        op(4, "LoginByElectronicSignature",
           {rec("AuthorisationData", PartDir::In, LoginClassesNs, "TAuthorisationDataEDS"),
            rec("AuthorizedUserData", PartDir::InOut, LoginClassesNs, "TAuthorizedUserData"),
            rec("SignerCertificateData", PartDir::InOut, CryptoClassesNs, "TSignerCertificateData")},
           PartType::None, true),
        op(5, "GetTempCode", {inStr("ALogin"), inStr("APasswordHash"), ioInt("AIDTrader")}, PartType::None),
        op(6, "LogInBySMSCode",
           {rec("AuthorisationData", PartDir::In, LoginClassesNs, "TAuthorisationDataPhone"),
            rec("AuthorizedUserData", PartDir::InOut, LoginClassesNs, "TAuthorizedUserData")},
           PartType::None),
    };
    return i;
}

// allServices does not list this description; it is reached only through loginSrvService.
InterfaceInfo buildLoginSrv()
{
    InterfaceInfo i{QStringLiteral("ILoginSrv"), LoginSrvNs, QStringLiteral("/soap/ILoginSRV"), {}};
    i.operations = {
        op(0, "GetServerDateTime", {}, PartType::Double),
        op(1, "GetLoginTicket", {inStr("Request"), ioStr("Response")}, PartType::Bool),
        op(2, "LoginByPassword",
           {rec("AuthorisationData", PartDir::In, LoginClassesNs, "TAuthorisationData"),
            rec("AuthorizedUserData", PartDir::InOut, LoginClassesNs, "TAuthorizedUserData")},
           PartType::None),
    };
    return i;
}

// The two lambdas build the TraderData and UserTraderData record parts with a given direction.
// LogInByTelephone uses the names ATraderData and AUserTraderData, so it builds its parts with rec
// directly. allServices does not list this interface; it is reached only through loginDsService.
InterfaceInfo buildLoginDs()
{
    const auto trader = [](PartDir d) { return rec("TraderData", d, DslClassesNs, "TTraderData"); };
    const auto user = [](PartDir d) { return rec("UserTraderData", d, DslClassesNs, "TUserTraderData"); };
    InterfaceInfo i{QStringLiteral("IDSLogin"), LoginDsNs, QStringLiteral("/soap/IDSLogin"), {}};
    i.operations = {
        op(0, "GetTempKey", {ioStr("TempKey")}, PartType::None),
        op(1, "GetServerUTCDateTime", {ioDouble("ServerDateTime")}, PartType::None),
        op(2, "LogInTrader",
           {inStr("TempKey"), inStr("TempKeySignature"), trader(PartDir::InOut), user(PartDir::InOut)},
           PartType::None),
        op(3, "LogInByEDS",
           {inStr("TempKey"), inStr("TempKeySignature"), trader(PartDir::InOut), user(PartDir::InOut),
            rec("UserCertificateInfo", PartDir::InOut, DslClassesNs, "TUserCertificateInfo")},
           PartType::None),
        op(4, "LoginByElectronicSignature",
           {rec("AuthorisationData", PartDir::In, LoginClassesNs, "TAuthorisationDataEDS"),
            rec("AuthorizedUserData", PartDir::InOut, LoginClassesNs, "TAuthorizedUserData"),
            rec("SignerCertificateData", PartDir::InOut, CryptoClassesNs, "TSignerCertificateData")},
           PartType::None),
        op(5, "GetTempCode", {inStr("ALogin"), inStr("APasswordHash"), ioInt("AIDTrader")}, PartType::None),
        op(6, "LogInByTelephone",
           {inInt("AIDTrader"), inStr("ASmsCode"), rec("ATraderData", PartDir::InOut, DslClassesNs, "TTraderData"),
            rec("AUserTraderData", PartDir::InOut, DslClassesNs, "TUserTraderData")},
           PartType::None),
        op(7, "LogInBySMSCode",
           {rec("AuthorisationData", PartDir::In, LoginClassesNs, "TAuthorisationDataPhone"),
            rec("AuthorizedUserData", PartDir::InOut, LoginClassesNs, "TAuthorizedUserData")},
           PartType::None),
    };
    return i;
}

InterfaceInfo buildPathLoader()
{
    InterfaceInfo i{QStringLiteral("IPathLoaderSrv"), PathLoaderNs, QStringLiteral("/soap/IPathLoaderSrv"), {}};
    // Menu, Paths and Msg are Out parts. makeRequest skips them, so the request carries only
    // SoftwareID and MenuID, while the response carries return, Menu, Paths and Msg.
    i.operations = {op(0, "GetDllPathAndMenu",
                       {inStr("SoftwareID"), inStr("MenuID"), outStr("Menu"), outStr("Paths"), outStr("Msg")},
                       PartType::Bool, true)};
    return i;
}

InterfaceInfo buildUpdate()
{
    InterfaceInfo i{QStringLiteral("IUpdateSrv"), UpdateNs, QStringLiteral("/soap/IUpdateSrv"), {}};
    // Of the four operations, only CheckVersionNew and GetDownloadLinkNew are marked as used by
    // the terminal.
    i.operations = {
        op(0, "CheckVersion",
           {inStr("strModuleName"), inStr("strVersion"), inInt("iBaseType"), inInt("iSection"), ioStr("strErrMsg"),
            ioInt("iErrCode")},
           PartType::Int),
        op(1, "CheckVersionNew", {inStr("strSoftwareID"), inStr("strVersion"), ioStr("strErrMsg"), ioInt("iErrCode")},
           PartType::Int, true),
        op(2, "GetDownloadLink", {inStr("strModuleName"), inInt("iSection"), ioStr("strErrMsg"), ioInt("iErrCode")},
           PartType::String),
        op(3, "GetDownloadLinkNew", {inStr("strSoftwareID"), ioStr("strErrMsg"), ioInt("iErrCode")}, PartType::String,
           true),
    };
    return i;
}

InterfaceInfo buildNotice()
{
    InterfaceInfo i{QStringLiteral("INRVXInfo"), NoticeNs, QStringLiteral("/soap/INRVXInfo"), {}};
    // Response is Out here, not InOut as in the IENGL_SERV shapes, so a GetNotices request sends
    // only Request.
    i.operations = {op(0, "GetNotices", {inStr("Request"), outStr("Response")}, PartType::Bool, true)};
    return i;
}

// A scalar field with no type namespace or type name; the type defaults to String.
FieldInfo f(const char *name, PartType t = PartType::String)
{
    return FieldInfo{QString::fromLatin1(name), t, {}, {}};
}

// An array field carries its item type so emptyValue can build an empty, typed array for it.
FieldInfo fArr(const char *name, const QString &ns, const char *itemType)
{
    return FieldInfo{QString::fromLatin1(name), PartType::Array, ns, QString::fromLatin1(itemType)};
}

// Field order within each record is the order in which emptyValue appends child values. Only the
// type name is used as the key; the namespace stays inside the RecordInfo.
QHash<QString, RecordInfo> buildRecords()
{
    const PartType I = PartType::Int, D = PartType::Double, B = PartType::Bool, T = PartType::DateTime;
    const QVector<RecordInfo> list = {
        {QStringLiteral("TAuthHeader"), AuthHeaderNs, {f("Account")}},
        {QStringLiteral("TSessionInfo"),
         TimberClassesNs,
         {f("p_ID_SESSION", I), f("p_NAME_SESSION"), f("p_DATE_REG", T), f("p_ID_TYPE_MARKET", I),
          f("p_NAME_TYPE_MARKET")}},
        {QStringLiteral("TGoodInfo"),
         TimberClassesNs,
         {f("p_ID_GOOD", I), f("p_NAME_GOOD"), f("p_SORT"), f("p_WOOD"), f("p_DIAMETER"), f("p_SIZE_GOOD"),
          f("p_MARKA"), f("p_SERTIFICATE"), f("p_STANDART"), f("p_LOT_VALUE", D), f("p_NAME_ED_IZM"),
          f("p_START_PRICE", D), f("p_CUR_PRICE", D), f("p_ACT", D), f("p_SUM_ACT", D),
          f("p_PRICE_GOOD_FROM_ACT", D)}},
        {QStringLiteral("TDemandInfoPP"),
         TimberClassesNs,
         {f("p_ID_Demand", I), f("p_STAT_NOMEN", I), f("p_NUM_LOT", I), f("p_USL_OPL"), f("p_DELIVERY_CONDITION"),
          f("p_DELIVERY_PERIOD"), f("p_LOT_VALUE", D), f("p_NAME_ED_IZM"), f("p_VAL_NAME_ENG"),
          f("p_Price_START_ACT", D), f("p_Price_CUR_ACT", D), fArr("p_Arr_TGoodInfo", TimberClassesNs, "TGoodInfo")}},
        {QStringLiteral("TDealInfoPP"),
         TimberClassesNs,
         {f("p_ID_DEAL", I), f("p_REG_NUMBER"), f("p_NUM_LOT", I), f("p_SALER"), f("p_BUYER"), f("p_LOT_VALUE", D),
          f("p_NAME_ED_IZM"), f("p_VAL_NAME_ENG"), f("p_PRICE_REAL", D), f("p_SUM_DEAL", D), f("p_ACT", D),
          f("p_SUMM_ACT", D)}},
        {QStringLiteral("TViewSummary"),
         TimberClassesNs,
         {f("TotalCnt", I), f("TotalPages", I), f("CurrentPage", I), f("FromRec", I), f("ToRec", I)}},
        {QStringLiteral("TDemandFilter"),
         TimberClassesNs,
         {f("p_NUM_LOT", I), f("p_NAME_GOOD"), f("p_SORT"), f("p_WOOD"), f("p_DIAMETER"), f("p_DIAMETER_STAT"),
          f("p_SIZE_GOOD"), f("p_LOT_VALUE", D), f("p_CUR_PRICE", D)}},
        {QStringLiteral("TAuthorisationData"),
         LoginClassesNs,
         {f("Login"), f("Password"), f("IDApplication"), f("ApplicationVersion")}},
        {QStringLiteral("TAuthorisationDataEDS"),
         LoginClassesNs,
         {f("TempKey"), f("TempKeySignature"), f("IDApplication"), f("ApplicationVersion")}},
        {QStringLiteral("TAuthorisationDataPhone"), LoginClassesNs, {f("IDTrader", I), f("SMSCode"), f("IDApplication")}},
        {QStringLiteral("TAuthorizedUserData"),
         LoginClassesNs,
         {f("SessionKey"), f("IDTrader", I), f("IDFirm", I), f("IDRole", I), f("ErrorCode", I), f("WarningMessage"),
          f("IDLanguage")}},
        {QStringLiteral("TTraderData"),
         DslClassesNs,
         {f("IDTrader", I), f("IDFirm", I), f("Role", I), f("SessionKey"), f("ErrorCode", I), f("WarningMessage")}},
        {QStringLiteral("TUserTraderData"),
         DslClassesNs,
         {f("Location"), f("ClientSoftwareGUID"), f("ClientSoftwareVersion"), f("ClientHardwareID"),
          f("ClientLocalIP")}},
        {QStringLiteral("TCertificateOIDRec"), DslClassesNs, {f("OIDName"), f("OIDValue")}},
        {QStringLiteral("TUserCertificateInfo"),
         DslClassesNs,
         {f("SerialNumber"), f("PublicKey"), f("ValidFrom", D), f("ValidTo", D), f("ProviderType", I),
          fArr("SubjectInfo", DslClassesNs, "TCertificateOIDRec")}},
        {QStringLiteral("TSignerCertificateData"),
         CryptoClassesNs,
         {f("SerialNumber"), f("PublicKey"), f("ValidFrom", D), f("ValidTo", D), f("ProviderType", I),
          fArr("SubjectInfo", DslClassesNs, "TCertificateOIDRec"),
          fArr("IssuerInfo", DslClassesNs, "TCertificateOIDRec")}},
        {QStringLiteral("TSignatureValidationStatus"),
         CryptoClassesNs,
         {f("ProviderType", I), f("SigningDateTime", D), f("IsValid", B), f("VerificationStatus"),
          f("IsSignatureValid", B), f("IsCertificateValid", B), f("CertificatePublicKey"), f("SignatureValue")}},
    };
    // Keys are lowercased so findRecord matches type names without regard to case. Two entries
    // whose names differ only in case would share one key, and QHash::insert keeps the later one.
    QHash<QString, RecordInfo> h;
    for (const RecordInfo &r : list)
        h.insert(r.name.toLower(), r);
    return h;
}

} // namespace

// A linear scan that returns the first operation whose name matches case-insensitively, or
// nullptr. The pointer points into `operations`. It stays valid while this InterfaceInfo exists
// and its list is unchanged, which holds for the program's lifetime for the static tables.
const OperationInfo *InterfaceInfo::find(const QString &operation) const
{
    for (const OperationInfo &o : operations) {
        if (o.name.compare(operation, Qt::CaseInsensitive) == 0)
            return &o;
    }
    return nullptr;
}

// The table is built on the first call; C++11 makes that initialisation thread-safe. Later calls
// return the same object.
const InterfaceInfo &englServ()
{
    static const InterfaceInfo i = buildEngl();
    return i;
}

// Picks the request ending by operation name, case-insensitively. Example: "getallfinance" finds
// GetAllFinance and gets TrailingDel. A name not in the table gets Hash.
QString requestText(const QString &operation, const RequestWriter &request)
{
    const OperationInfo *op = englServ().find(operation);
    return request.text(op ? op->terminator : Terminator::Hash);
}

const InterfaceInfo &loginService()
{
    static const InterfaceInfo i = buildLogin();
    return i;
}

const InterfaceInfo &loginSrvService()
{
    static const InterfaceInfo i = buildLoginSrv();
    return i;
}

const InterfaceInfo &loginDsService()
{
    static const InterfaceInfo i = buildLoginDs();
    return i;
}

const InterfaceInfo &pathLoaderService()
{
    static const InterfaceInfo i = buildPathLoader();
    return i;
}

const InterfaceInfo &updateService()
{
    static const InterfaceInfo i = buildUpdate();
    return i;
}

const InterfaceInfo &noticeService()
{
    static const InterfaceInfo i = buildNotice();
    return i;
}

// Lists exactly five interfaces. The ILoginSrv and IDSLogin descriptions are not among them.
QVector<const InterfaceInfo *> allServices()
{
    return {&englServ(), &loginService(), &pathLoaderService(), &updateService(), &noticeService()};
}

// Lowercases the name before the lookup, so "tsessioninfo" finds TSessionInfo. Returns nullptr for
// an unknown type. The pointer stays valid because the static hash is never changed after it is
// built.
const RecordInfo *findRecord(const QString &typeName)
{
    static const QHash<QString, RecordInfo> records = buildRecords();
    const auto it = records.constFind(typeName.toLower());
    return it == records.constEnd() ? nullptr : &it.value();
}

// A TAuthHeader record in AuthHeaderNs whose one child, Account, carries the session key. It has
// the same single field as the TAuthHeader entry in buildRecords.
SoapValue authHeader(const QString &sessionKey)
{
    return SoapValue::record(QStringLiteral("TAuthHeader"), AuthHeaderNs, QStringLiteral("TAuthHeader"),
                             {SoapValue::string(QStringLiteral("Account"), sessionKey)});
}

// The default value for a part or field of each type. Int gives 0, Bool gives false, Double gives
// 0 and DateTime gives the epoch in UTC. An array has no items. A record gets one default child
// for each field that findRecord lists, built recursively. A record type that findRecord does not
// know stays with no children.
SoapValue emptyValue(const QString &name, PartType type, const QString &typeNs, const QString &typeName)
{
    switch (type) {
    case PartType::Int:
        return SoapValue::integer(name, 0);
    case PartType::Bool:
        return SoapValue::boolean(name, false);
    case PartType::Double:
        return SoapValue::decimal(name, 0);
    case PartType::DateTime:
        return SoapValue::dateTime(name, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    case PartType::Array:
        // Arrays are never filled, so the recursion goes only through record fields. For example,
        // TDemandInfoPP's p_Arr_TGoodInfo comes out with no TGoodInfo items.
        return SoapValue::array(name, typeNs, typeName);
    case PartType::Record: {
        SoapValue r = SoapValue::record(name, typeNs, typeName);
        if (const RecordInfo *info = findRecord(typeName)) {
            for (const FieldInfo &fi : info->fields)
                r.children.append(emptyValue(fi.name, fi.type, fi.typeNs, fi.typeName));
        }
        return r;
    }
    case PartType::String:
    case PartType::None:
        break;
    }
    // Reached for String and None, and for any type value outside the enum: the result is an empty
    // string value.
    return SoapValue::string(name, QString());
}

// Returns the first value whose name matches case-insensitively, so a duplicate name in `values`
// is ignored after its first occurrence.
static const SoapValue *findByName(const QVector<SoapValue> &values, const QString &name)
{
    for (const SoapValue &v : values) {
        if (v.name.compare(name, Qt::CaseInsensitive) == 0)
            return &v;
    }
    return nullptr;
}

// Message parts follow the order of op.parts, not the order of `inputs`. Out parts are skipped.
// Inputs whose names match no part are dropped. Example: GetSessions (QA) with only a "request"
// input gives Request from that input, Response as "", ErrMsg as "" and ErrCode as 0.
SoapMessage makeRequest(const InterfaceInfo &iface, const OperationInfo &op, const QVector<SoapValue> &inputs,
                        const QVector<SoapValue> &headers)
{
    SoapMessage m;
    m.ns = iface.ns;
    m.name = op.name;
    m.headers = headers;
    for (const PartInfo &p : op.parts) {
        if (p.dir == PartDir::Out)
            continue;
        if (const SoapValue *given = findByName(inputs, p.name)) {
            SoapValue v = *given;
            // The given value is renamed to the declared spelling, so a caller's "request" goes
            // out as "Request".
            v.name = p.name;
            m.parts.append(std::move(v));
        } else {
            m.parts.append(emptyValue(p.name, p.type, p.typeNs, p.typeName));
        }
    }
    return m;
}

// The message name is the operation's name followed by "Response". The "return" part comes first,
// and only when the result type is not None. After it come the Out and InOut parts in declared
// order. Example: GetDllPathAndMenu gives return, Menu, Paths and Msg.
SoapMessage makeResponse(const InterfaceInfo &iface, const OperationInfo &op, const SoapValue &result,
                         const QVector<SoapValue> &outputs)
{
    SoapMessage m;
    m.ns = iface.ns;
    m.name = op.name + QStringLiteral("Response");
    if (op.result.type != PartType::None) {
        // `result` is copied and renamed to "return" whatever name it had. Its type is not checked
        // against op.result.
        SoapValue r = result;
        r.name = QStringLiteral("return");
        m.parts.append(std::move(r));
    }
    for (const PartInfo &p : op.parts) {
        if (p.dir == PartDir::In)
            continue;
        // The same lookup and defaulting as makeRequest: a missing output gets the default value
        // for its declared type.
        if (const SoapValue *given = findByName(outputs, p.name)) {
            SoapValue v = *given;
            v.name = p.name;
            m.parts.append(std::move(v));
        } else {
            m.parts.append(emptyValue(p.name, p.type, p.typeNs, p.typeName));
        }
    }
    return m;
}

} // namespace wire
