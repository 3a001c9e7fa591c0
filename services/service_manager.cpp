/*
 * Implements the facade over one service control manager: it opens the manager, keeps a snapshot
 * of the listed services as entries keyed 0 to n-1 in a map, and answers lookups, sorting and
 * exports from that snapshot. Entries hold a weak reference back to the facade and run operations
 * on a single service themselves. Install reopens the manager and rebuilds the list, and uninstall
 * rebuilds it, so the snapshot includes the service concerned. The database lock is tracked in
 * FLock so that deactivation and destruction release it.
 */
#include "services/service_manager.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "services/service_info.h"

namespace qav::services {
namespace {

// Both lookups compare this way, so ServiceExists and GetServiceByName always agree. Service
// names are ASCII in practice; other bytes compare exactly.
std::string upperAscii(const std::string& s) {
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Escapes the five XML special characters and writes CR and LF as character references, because an
// XML parser turns literal line breaks in attribute values into spaces.
std::string xmlAttr(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        case '\r':
            out += "&#13;";
            break;
        case '\n':
            out += "&#10;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// The first @p width characters (code points) of UTF-8 text, as a string field of that width keeps.
std::string fieldValue(const std::string& s, std::size_t width) {
    std::size_t chars = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Counts only lead bytes (those not of the form 10xxxxxx) and cuts before lead byte number
        // width+1: with width 2, "aéb" counts a and é and cuts before b, giving "aé" (3 bytes);
        // text of at most width characters comes back whole.
        if ((static_cast<unsigned char>(s[i]) & 0xC0u) != 0x80u && chars++ == width) return s.substr(0, i);
    }
    return s;
}

} // namespace

std::shared_ptr<TServiceManager> TServiceManager::Create(std::shared_ptr<IServiceControl> control) {
    auto manager = std::make_shared<TServiceManager>(std::move(control));
    // Locking must be set before activation, because SetAllowLocking raises while active and
    // SetActive reads FAllowLocking to choose the access rights.
    manager->SetAllowLocking(true);
    manager->SetActive(true);
    return manager;
}

TServiceManager::TServiceManager(std::shared_ptr<IServiceControl> control) : m_control(std::move(control)) {
    if (!m_control) throw ServiceError("No service control manager");
}

TServiceManager::~TServiceManager() {
    // Destructors are noexcept, so an exception escaping here would terminate the program.
    try {
        if (FLock) m_control->unlockDatabase();
        if (m_control->isManagerOpen()) m_control->closeManager();
    } catch (...) {
        // Nothing sensible is left to do while the facade goes away.
    }
}

ISvcUtilsPtr TServiceManager::SetActive(bool Value) {
    if (Value) {
        if (!m_control->isManagerOpen()) {
            std::uint32_t access = svc::kManagerConnect | svc::kManagerEnumerate;
            if (FAllowLocking) access |= svc::kManagerLock;
            m_control->openManager(FMachineName, access);
            // FActive must be refreshed first, because RebuildServicesList raises while it is
            // false.
            GetActive();
            RebuildServicesList();
        }
    } else if (m_control->isManagerOpen()) {
        // Drops the snapshot and releases any lock before closing, so FLock is false once the
        // facade is inactive.
        FServices.clear();
        if (FLock) Unlock();
        m_control->closeManager();
        GetActive();
    }
    return shared_from_this();
}

bool TServiceManager::GetActive() {
    // Caches the control's open state; SetMachineName and SetAllowLocking read this cached flag,
    // not the control.
    FActive = m_control->isManagerOpen();
    return FActive;
}

ISvcUtilsPtr TServiceManager::SetMachineName(const std::string& Value) {
    if (FActive) throw ServiceError("Cannot change machine name while active");
    FMachineName = Value;
    return shared_from_this();
}

ISvcUtilsPtr TServiceManager::SetAllowLocking(bool Value) {
    if (FActive) throw ServiceError("Cannot change allow locking while active");
    FAllowLocking = Value;
    return shared_from_this();
}

void TServiceManager::RebuildServicesList() {
    if (!FActive) throw ServiceError("BuildServicesList only works when active");
    FServices.clear();
    const std::vector<ServiceListEntry> listed = m_control->enumServices();
    // The shared self becomes each entry's weak back-reference; entries handed out earlier stay
    // valid for their holders but are no longer in the list.
    const auto self = shared_from_this();
    int key = 0;
    for (const auto& s : listed) {
        // Keys follow the manager's order starting at 0, and each entry receives its key as its
        // index.
        FServices[key] = TServiceInfo::New(s.serviceName, s.displayName, s.status, self, key);
        ++key;
    }
}

ISvcInfoPtr TServiceManager::InstallService(const std::string& AServiceName, const std::string& ADisplayName,
                                            std::uint32_t AServiceType, std::uint32_t AStartType,
                                            std::uint32_t AErrorControl, const std::string& ABinaryPathName,
                                            const std::string& ALoadOrderGroup, std::uint32_t ATagId,
                                            const std::string& ADependencies,
                                            const std::string& AExecUserName,
                                            const std::string& AUserNamePassword) {
    // Reopens the manager with full access, replacing the current handle, and marks the facade
    // active so that the rebuild below runs even when it was inactive.
    m_control->openManager(FMachineName, svc::kManagerAllAccess);
    GetActive();
    ServiceCreateParams params;
    params.serviceName = AServiceName;
    params.displayName = ADisplayName;
    params.serviceType = AServiceType;
    params.startType = AStartType;
    params.errorControl = AErrorControl;
    params.binaryPathName = ABinaryPathName;
    params.loadOrderGroup = ALoadOrderGroup;
    params.tagId = ATagId;
    params.dependencies = ADependencies;
    params.serviceStartName = AExecUserName;
    params.password = AUserNamePassword;
    m_control->createService(params);
    RebuildServicesList();
    // Raises "Service not found" when the new service is absent from the fresh listing.
    return GetServiceByName(AServiceName);
}

bool TServiceManager::UninstallService(const std::string& AServiceName) {
    RebuildServicesList();
    // The cast holds because every entry in FServices is made by TServiceInfo::New.
    auto entry = std::static_pointer_cast<TServiceInfo>(GetServiceByName(AServiceName));
    struct Release {
        TServiceInfo& info;
        // Closes the handle opened below, both on return and when deleteService throws.
        ~Release() { info.ReleaseHandle(); }
    } release{*entry};
    return entry->GetHandle(svc::kServiceAllAccess).deleteService();
}

ISvcUtilsPtr TServiceManager::CleanupServices() {
    FServices.clear();
    return shared_from_this();
}

int TServiceManager::GetServiceCount() {
    return static_cast<int>(FServices.size());
}

ISvcInfoPtr TServiceManager::GetService(int Index) {
    // Looks up by key, not by position; after RebuildServicesList or SortByDisplayName the keys
    // run from 0 to n-1, and after CleanupServices every index raises.
    const auto it = FServices.find(Index);
    if (it == FServices.end()) throw ServiceError("Index out of bounds");
    return it->second;
}

ISvcInfoPtr TServiceManager::GetServiceByName(const std::string& Name) {
    const std::string wanted = upperAscii(Name);
    for (const auto& [key, info] : FServices)
        if (upperAscii(info->ServiceName()) == wanted) return info;
    throw ServiceError("Service not found");
}

bool TServiceManager::ServiceExists(const std::string& Name) {
    const std::string wanted = upperAscii(Name);
    for (const auto& [key, info] : FServices)
        if (upperAscii(info->ServiceName()) == wanted) return true;
    return false;
}

ISvcUtilsPtr TServiceManager::SortByDisplayName() {
    std::vector<ISvcInfoPtr> all;
    all.reserve(FServices.size());
    for (const auto& [key, info] : FServices)
        all.push_back(info);
    // Sorts stably on a byte-wise comparison of display names, so equal names keep the manager's
    // order and case matters.
    std::stable_sort(all.begin(), all.end(), [](const ISvcInfoPtr& a, const ISvcInfoPtr& b) {
        return a->DisplayName() < b->DisplayName();
    });
    FServices.clear();
    // Renumbers map keys and entry indexes together, so GetService(i) returns the entry whose
    // GetIndex() is i.
    for (std::size_t i = 0; i < all.size(); ++i) {
        const int key = static_cast<int>(i);
        all[i]->SetIndex(key);
        FServices[key] = all[i];
    }
    return shared_from_this();
}

std::string TServiceManager::ServicesToXMLData(bool ASortedByDisplayName) {
    RebuildServicesList();
    if (ASortedByDisplayName) SortByDisplayName();
    std::string xml =
        "<?xml version=\"1.0\" standalone=\"yes\"?>  <DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"ServiceName\" fieldtype=\"string\" WIDTH=\"256\"/>"
        "<FIELD attrname=\"DisplayName\" fieldtype=\"string\" WIDTH=\"256\"/>"
        "<FIELD attrname=\"BinaryPath\" fieldtype=\"string\" WIDTH=\"2000\"/>"
        "<FIELD attrname=\"Status\" fieldtype=\"string\" WIDTH=\"20\"/>"
        "</FIELDS><PARAMS/></METADATA><ROWDATA>";
    for (const auto& [key, info] : FServices) {
        // GetBinaryPath reads each entry's configuration through its own handle, and GetState
        // raises on an unknown state, so one failing service aborts the export; each value is cut
        // to its field's declared width before escaping.
        xml += "<ROW ServiceName=\"" + xmlAttr(fieldValue(info->ServiceName(), 256)) + "\" DisplayName=\"" +
               xmlAttr(fieldValue(info->DisplayName(), 256)) + "\" BinaryPath=\"" +
               xmlAttr(fieldValue(info->GetBinaryPath(), 2000)) + "\" Status=\"" +
               xmlAttr(fieldValue(ServiceStateText(info->GetState()), 20)) + "\"/>";
    }
    xml += "</ROWDATA></DATAPACKET>";
    return xml;
}

std::string TServiceManager::ServicesToCSV(bool ASortedByDisplayName) {
    RebuildServicesList();
    if (ASortedByDisplayName) SortByDisplayName();
    std::string csv = "ServiceName;DisplayName;BinaryPath;Status\r\n";
    // Fields are joined as they are, without quoting, escaping or truncation.
    for (const auto& [key, info] : FServices)
        csv += info->ServiceName() + ";" + info->DisplayName() + ";" + info->GetBinaryPath() + ";" +
               ServiceStateText(info->GetState()) + "\r\n";
    return csv;
}

void TServiceManager::Lock() {
    m_control->lockDatabase();
    // The flag changes only after the call succeeds, so a failed lock leaves FLock as it was.
    FLock = true;
}

void TServiceManager::Unlock() {
    m_control->unlockDatabase();
    // As with Lock, a failed unlock leaves FLock set.
    FLock = false;
}

} // namespace qav::services
