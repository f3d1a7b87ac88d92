// PAPPL 1.3.1 browses DNS-SD with a null avahi client when avahi-daemon
// does not run (the web page that adds a printer, the device list), and
// avahi aborts the process on that. The server's own browser, record
// browser and resolver functions stand in for avahi's, which PAPPL calls:
// with no client they fail as avahi fails when it cannot browse, and PAPPL
// then goes on without DNS-SD devices; with one they are avahi's.
#include <avahi-client/lookup.h>
#include <dlfcn.h>


namespace {

template <typename Function>
Function avahis(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

AvahiServiceBrowser* avahi_service_browser_new(AvahiClient* client, AvahiIfIndex interface, AvahiProtocol protocol,
                                               const char* type, const char* domain, AvahiLookupFlags flags,
                                               AvahiServiceBrowserCallback callback, void* userdata) {
    using Function = decltype(&avahi_service_browser_new);
    static const Function real = avahis<Function>("avahi_service_browser_new");
    if (client == nullptr || real == nullptr) return nullptr;
    return real(client, interface, protocol, type, domain, flags, callback, userdata);
}

AvahiRecordBrowser* avahi_record_browser_new(AvahiClient* client, AvahiIfIndex interface, AvahiProtocol protocol,
                                             const char* name, uint16_t clazz, uint16_t type, AvahiLookupFlags flags,
                                             AvahiRecordBrowserCallback callback, void* userdata) {
    using Function = decltype(&avahi_record_browser_new);
    static const Function real = avahis<Function>("avahi_record_browser_new");
    if (client == nullptr || real == nullptr) return nullptr;
    return real(client, interface, protocol, name, clazz, type, flags, callback, userdata);
}

AvahiServiceResolver* avahi_service_resolver_new(AvahiClient* client, AvahiIfIndex interface, AvahiProtocol protocol,
                                                 const char* name, const char* type, const char* domain,
                                                 AvahiProtocol aprotocol, AvahiLookupFlags flags,
                                                 AvahiServiceResolverCallback callback, void* userdata) {
    using Function = decltype(&avahi_service_resolver_new);
    static const Function real = avahis<Function>("avahi_service_resolver_new");
    if (client == nullptr || real == nullptr) return nullptr;
    return real(client, interface, protocol, name, type, domain, aprotocol, flags, callback, userdata);
}

}  // extern "C"
