// glib names a struct member "signals", which Qt defines as a keyword: include it first.
#pragma push_macro("signals")
#undef signals
// The D-Bus paths API (search_for_dbus_paths) is marked unstable; it has not changed since 0.7.
#define SECRET_API_SUBJECT_TO_CHANGE
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include "Keyring.h"

#include <QLoggingCategory>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace burrow {

Q_LOGGING_CATEGORY(lcSecrets, "burrow.secrets")

namespace {

// Items are stored with the schema name. A look-up finds them whatever schema they were stored
// with, so that an item made with secret-tool (or by an older program) with the same attributes is
// found too; storing and deleting touch only items of Burrow's own schemas, never someone else's
// that happens to carry the same attributes.
// clang-format off
const SecretSchema kNetworkStore = {"org.gnome.keyring.NetworkPassword",
                                    SECRET_SCHEMA_NONE,
                                    {{"server", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     {"port", SECRET_SCHEMA_ATTRIBUTE_INTEGER},
                                     {"protocol", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                    0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
const SecretSchema kKeyStore = {"com.kestrelhaven.ssh.private-key",
                                SECRET_SCHEMA_NONE,
                                {{"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                 {"comment", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                 {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
                                0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
// clang-format on

const SecretSchema* storeSchema(Keyring::Schema schema)
{
    return schema == Keyring::Schema::NetworkPassword ? &kNetworkStore : &kKeyStore;
}

struct HashTable
{
    explicit HashTable(const Keyring::Attributes& attributes)
        : table(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free))
    {
        for (const auto& [name, value] : attributes)
            g_hash_table_insert(table, g_strdup(name.toUtf8().constData()), g_strdup(value.toUtf8().constData()));
    }
    ~HashTable() { g_hash_table_unref(table); }
    HashTable(const HashTable&) = delete;
    HashTable& operator=(const HashTable&) = delete;
    GHashTable* table;
};

struct ErrorHolder
{
    ~ErrorHolder()
    {
        if (error)
            g_error_free(error);
    }
    bool failed(const char* what)
    {
        if (!error)
            return false;
        qCDebug(lcSecrets) << what << error->message;
        return true;
    }
    GError* error = nullptr;
};

struct ObjectRef
{
    explicit ObjectRef(gpointer p = nullptr) : object(p) {}
    ~ObjectRef()
    {
        if (object)
            g_object_unref(object);
    }
    ObjectRef(const ObjectRef&) = delete;
    ObjectRef& operator=(const ObjectRef&) = delete;
    gpointer object;
};

// The matching items, unlocked ones with their secrets loaded; the service proxy alongside.
struct Search
{
    ObjectRef service;
    GList* items = nullptr;
    ~Search() { g_list_free_full(items, g_object_unref); }
};

// Every thread this file starts, so that shutdown() can cancel and wait for them: a thread that
// the process ends under (in libsecret, in OpenSSL) may crash in the exit handlers.
struct LiveThreads
{
    std::mutex mutex;
    std::condition_variable none;
    int count = 0;
    std::vector<GCancellable*> cancels;
};
LiveThreads& liveThreads()
{
    static auto* live = new LiveThreads;
    return *live;
}

// Runs body on a thread of its own, counted in liveThreads(); cancel (may be null) is cancelled
// by shutdown().
void startThread(GCancellable* cancel, std::function<void()> body)
{
    LiveThreads& live = liveThreads();
    {
        std::lock_guard lock(live.mutex);
        ++live.count;
        if (cancel)
            live.cancels.push_back(G_CANCELLABLE(g_object_ref(cancel)));
    }
    std::thread([cancel, body = std::move(body)] {
        body();
        LiveThreads& l = liveThreads();
        std::lock_guard lock(l.mutex);
        if (cancel) {
            const auto it = std::find(l.cancels.begin(), l.cancels.end(), cancel);
            if (it != l.cancels.end()) {
                g_object_unref(*it);
                l.cancels.erase(it);
            }
        }
        --l.count;
        l.none.notify_all();
    }).detach();
}

// The connection begun by connectAhead(), if any.
std::mutex g_aheadMutex;
std::shared_future<void> g_ahead;

void waitForConnectAhead()
{
    std::shared_future<void> ahead;
    {
        std::lock_guard lock(g_aheadMutex);
        ahead = g_ahead;
    }
    if (ahead.valid())
        ahead.wait();
}

enum class Match { AnySchema, OwnSchema };

// Whether an item found by its search attributes also lacks each of the named ones.
bool lacks(SecretItem* item, const QStringList& without)
{
    if (without.isEmpty())
        return true;
    GHashTable* attributes = secret_item_get_attributes(item);
    bool lacking = true;
    for (const QString& name : without)
        lacking = lacking && !g_hash_table_contains(attributes, name.toUtf8().constData());
    g_hash_table_unref(attributes);
    return lacking;
}

bool search(Search& out, Keyring::Schema schema, const Keyring::Attributes& attributes, Match match,
            GCancellable* cancel)
{
    ErrorHolder e;
    // libsecret keeps the service it made for later calls; wait for it rather than make a second.
    waitForConnectAhead();
    out.service.object = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, cancel, &e.error);
    if (e.failed("secret service") || !out.service.object)
        return false;
    SecretSchema lookup = *storeSchema(schema);
    if (match == Match::AnySchema)
        lookup.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    HashTable table(attributes);
    out.items = secret_service_search_sync(
        SECRET_SERVICE(out.service.object), &lookup, table.table,
        static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), cancel, &e.error);
    return !e.failed("search");
}

// GVariant and strv ownership for the calls below.
struct VariantRef
{
    explicit VariantRef(GVariant* v = nullptr) : variant(v) {}
    ~VariantRef()
    {
        if (variant)
            g_variant_unref(variant);
    }
    VariantRef(const VariantRef&) = delete;
    VariantRef& operator=(const VariantRef&) = delete;
    GVariant* variant;
};

struct Strv
{
    ~Strv() { g_strfreev(list); }
    gchar** list = nullptr;
};

// The secret of the first unlocked matching item, fetched through a "plain" transfer session.
// libsecret's own session negotiates a Diffie-Hellman key first, which costs more than the rest of
// a look-up together (6 to 15 ms here, on every start of burrow-askpass); on the session bus, which
// only the user's own processes reach, that encryption protects nothing they could not ask the
// service for themselves. Nothing when this way does not work (a service refusing plain
// sessions), so the caller can take libsecret's.
std::optional<std::optional<QByteArray>> plainLookup(Keyring::Schema schema, const Keyring::Attributes& attributes,
                                                     GCancellable* cancel)
{
    waitForConnectAhead();
    ErrorHolder e;
    ObjectRef service(secret_service_get_sync(SECRET_SERVICE_NONE, cancel, &e.error));
    if (e.failed("secret service") || !service.object)
        return std::nullopt;
    HashTable table(attributes);
    Strv unlocked;
    // Burrow's own item first: one stored over a foreign item with the same attributes wins.
    for (const Match match : {Match::OwnSchema, Match::AnySchema}) {
        SecretSchema lookup = *storeSchema(schema);
        if (match == Match::AnySchema)
            lookup.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        Strv locked;
        g_strfreev(unlocked.list);
        unlocked.list = nullptr;
        if (!secret_service_search_for_dbus_paths_sync(SECRET_SERVICE(service.object), &lookup, table.table, cancel,
                                                       &unlocked.list, &locked.list, &e.error) ||
            e.failed("search"))
            return std::nullopt;
        if (unlocked.list && unlocked.list[0])
            break;
    }
    if (!unlocked.list || !unlocked.list[0])
        return std::optional<QByteArray>(); // nothing stored, or only in a locked collection

    GDBusConnection* bus = g_dbus_proxy_get_connection(G_DBUS_PROXY(service.object));
    const gchar* name = g_dbus_proxy_get_name(G_DBUS_PROXY(service.object));
    VariantRef opened(g_dbus_connection_call_sync(
        bus, name, "/org/freedesktop/secrets", "org.freedesktop.Secret.Service", "OpenSession",
        g_variant_new("(sv)", "plain", g_variant_new_string("")), G_VARIANT_TYPE("(vo)"), G_DBUS_CALL_FLAGS_NONE,
        Keyring::defaultDeadlineMs, cancel, &e.error));
    if (e.failed("plain session") || !opened.variant)
        return std::nullopt;
    const gchar* session = nullptr;
    VariantRef output;
    g_variant_get(opened.variant, "(v&o)", &output.variant, &session);

    VariantRef answer(g_dbus_connection_call_sync(
        bus, name, unlocked.list[0], "org.freedesktop.Secret.Item", "GetSecret", g_variant_new("(o)", session),
        G_VARIANT_TYPE("((oayays))"), G_DBUS_CALL_FLAGS_NONE, Keyring::defaultDeadlineMs, cancel, &e.error));
    // The session ends here whatever the answer; no need to wait for that.
    g_dbus_connection_call(bus, name, session, "org.freedesktop.Secret.Session", "Close", nullptr, nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
    if (e.failed("get secret") || !answer.variant)
        return std::nullopt;
    VariantRef value(g_variant_get_child_value(answer.variant, 0));
    VariantRef bytes(g_variant_get_child_value(value.variant, 2));
    gsize length = 0;
    const auto* data = static_cast<const char*>(g_variant_get_fixed_array(bytes.variant, &length, 1));
    return std::optional<QByteArray>(QByteArray(data, static_cast<qsizetype>(length)));
}

// Runs work on its own thread and waits for it at most deadlineMs. On time-out the work is
// cancelled and abandoned; it finishes on its own later.
template <typename R> std::optional<R> withDeadline(std::function<R(GCancellable*)> work, int deadlineMs)
{
    struct State
    {
        std::mutex mutex;
        std::condition_variable done;
        std::optional<R> result;
        bool finished = false;
        GCancellable* cancel = g_cancellable_new();
        ~State() { g_object_unref(cancel); }
    };
    auto state = std::make_shared<State>();
    startThread(state->cancel, [state, work = std::move(work)] {
        R r = work(state->cancel);
        std::lock_guard lock(state->mutex);
        state->result = std::move(r);
        state->finished = true;
        state->done.notify_all();
    });

    std::unique_lock lock(state->mutex);
    if (!state->done.wait_for(lock, std::chrono::milliseconds(deadlineMs), [&] { return state->finished; })) {
        g_cancellable_cancel(state->cancel);
        qCWarning(lcSecrets) << "the Secret Service did not answer within" << deadlineMs << "ms";
        return std::nullopt;
    }
    return state->result;
}

} // namespace

std::optional<QByteArray> Keyring::lookup(Schema schema, const Attributes& attributes, const QStringList& without,
                                          int deadlineMs)
{
    const auto found = withDeadline<std::optional<QByteArray>>(
        [schema, attributes, without](GCancellable* cancel) -> std::optional<QByteArray> {
            // The quick way sees no attributes of what it finds.
            if (without.isEmpty()) {
                if (const auto plain = plainLookup(schema, attributes, cancel))
                    return *plain;
            }
            Search s;
            if (!search(s, schema, attributes, Match::AnySchema, cancel))
                return std::nullopt;
            for (GList* l = s.items; l; l = l->next) {
                if (!lacks(SECRET_ITEM(l->data), without))
                    continue;
                SecretValue* value = secret_item_get_secret(SECRET_ITEM(l->data));
                if (!value)
                    continue; // locked
                gsize length = 0;
                const gchar* bytes = secret_value_get(value, &length);
                QByteArray secret(bytes, static_cast<qsizetype>(length));
                secret_value_unref(value);
                return secret;
            }
            return std::nullopt;
        },
        deadlineMs);
    return found.value_or(std::nullopt);
}

bool Keyring::store(Schema schema, const Attributes& attributes, const Attributes& createOnly, const QString& label,
                    const QByteArray& secret, const QStringList& without, int deadlineMs)
{
    return withDeadline<bool>(
               [=](GCancellable* cancel) {
                   Search s;
                   if (!search(s, schema, attributes, Match::OwnSchema, cancel))
                       return false;
                   ErrorHolder e;
                   GList* found = s.items;
                   while (found && !lacks(SECRET_ITEM(found->data), without))
                       found = found->next;
                   if (found) {
                       // Only the secret and the label change; what was set at creation stays.
                       auto* item = SECRET_ITEM(found->data);
                       SecretValue* value = secret_value_new(secret.constData(), secret.size(), "text/plain");
                       const bool set = secret_item_set_secret_sync(item, value, cancel, &e.error);
                       secret_value_unref(value);
                       if (e.failed("set secret") || !set)
                           return false;
                       secret_item_set_label_sync(item, label.toUtf8().constData(), cancel, &e.error);
                       return !e.failed("set label");
                   }
                   // A new item, never "replace": the service would replace any item whose
                   // attributes include these (a login's item would take a tunnel's password).
                   ObjectRef collection(secret_collection_for_alias_sync(SECRET_SERVICE(s.service.object),
                                                                         SECRET_COLLECTION_DEFAULT,
                                                                         SECRET_COLLECTION_NONE, cancel, &e.error));
                   if (e.failed("default collection") || !collection.object)
                       return false;
                   HashTable table(attributes + createOnly);
                   SecretValue* value = secret_value_new(secret.constData(), secret.size(), "text/plain");
                   ObjectRef created(secret_item_create_sync(SECRET_COLLECTION(collection.object), storeSchema(schema),
                                                             table.table, label.toUtf8().constData(), value,
                                                             SECRET_ITEM_CREATE_NONE, cancel, &e.error));
                   secret_value_unref(value);
                   return !e.failed("create") && created.object;
               },
               deadlineMs)
        .value_or(false);
}

bool Keyring::remove(Schema schema, const Attributes& attributes, const QStringList& without, int deadlineMs)
{
    return withDeadline<bool>(
               [schema, attributes, without](GCancellable* cancel) {
                   Search s;
                   if (!search(s, schema, attributes, Match::OwnSchema, cancel))
                       return false;
                   for (GList* l = s.items; l; l = l->next) {
                       if (!lacks(SECRET_ITEM(l->data), without))
                           continue;
                       ErrorHolder e;
                       secret_item_delete_sync(SECRET_ITEM(l->data), cancel, &e.error);
                       if (e.failed("delete"))
                           return false;
                   }
                   return true;
               },
               deadlineMs)
        .value_or(false);
}

bool Keyring::isAvailable(int deadlineMs)
{
    return withDeadline<bool>(
               [](GCancellable* cancel) {
                   Search s;
                   return search(s, Schema::PrivateKeyPassphrase, {{QStringLiteral("account"), QStringLiteral("-")}},
                                 Match::OwnSchema, cancel);
               },
               deadlineMs)
        .value_or(false);
}

void Keyring::connectAhead()
{
    std::lock_guard lock(g_aheadMutex);
    if (g_ahead.valid())
        return;
    // A thread of its own, left alone if the service never answers: callers wait for it only
    // within their deadlines, and the process may end without it.
    auto done = std::make_shared<std::promise<void>>();
    g_ahead = done->get_future().share();
    startThread(nullptr, [done] {
        ErrorHolder e;
        ObjectRef service(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &e.error));
        e.failed("secret service");
        done->set_value();
    });
}

bool Keyring::shutdown(int waitMs)
{
    LiveThreads& live = liveThreads();
    std::unique_lock lock(live.mutex);
    for (GCancellable* cancel : live.cancels)
        g_cancellable_cancel(cancel);
    return live.none.wait_for(lock, std::chrono::milliseconds(waitMs), [&live] { return live.count == 0; });
}

} // namespace burrow
