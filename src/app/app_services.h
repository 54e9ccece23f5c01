#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <stdexcept>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace merrow {

// The application-wide services and repositories. Each is registered once with a factory, created
// on its first lookup and kept for the life of the process; instances made elsewhere (the
// configuration, the clock) are registered as they are. Destroyed in the reverse order of creation.
class AppServices {
public:
    AppServices() = default;
    AppServices(const AppServices &) = delete;
    AppServices &operator=(const AppServices &) = delete;
    ~AppServices();

    template <class T>
    void provide(std::function<std::unique_ptr<T>(AppServices &)> factory)
    {
        m_entries[std::type_index(typeid(T))] = Entry{[factory = std::move(factory)](AppServices &services) {
                                                          std::shared_ptr<T> made = factory(services);
                                                          return std::shared_ptr<void>(made, made.get());
                                                      },
                                                      nullptr};
    }

    // Registers an object that lives elsewhere (it must outlive the registry).
    template <class T>
    void provideInstance(T *instance)
    {
        m_entries[std::type_index(typeid(T))] =
            Entry{nullptr, std::shared_ptr<void>(std::shared_ptr<void>(), static_cast<void *>(instance))};
    }

    template <class T>
    T &get()
    {
        auto it = m_entries.find(std::type_index(typeid(T)));
        if (it == m_entries.end())
            throw std::logic_error(std::string("AppServices: nothing registered for ") + typeid(T).name());
        if (!it->second.instance) {
            if (m_creating.count(std::type_index(typeid(T))))
                throw std::logic_error(std::string("AppServices: cyclic lookup of ") + typeid(T).name());
            m_creating.emplace(std::type_index(typeid(T)), true);
            auto instance = it->second.factory(*this);
            m_creating.erase(std::type_index(typeid(T)));
            // The factory may have registered more entries: look the entry up again.
            auto &entry = m_entries[std::type_index(typeid(T))];
            entry.instance = std::move(instance);
            m_created.push_back(entry.instance);
            return *static_cast<T *>(entry.instance.get());
        }
        return *static_cast<T *>(it->second.instance.get());
    }

    template <class T>
    bool isRegistered() const
    {
        return m_entries.count(std::type_index(typeid(T))) != 0;
    }

    template <class T>
    bool isCreated() const
    {
        auto it = m_entries.find(std::type_index(typeid(T)));
        return it != m_entries.end() && it->second.instance;
    }

private:
    struct Entry {
        std::function<std::shared_ptr<void>(AppServices &)> factory;
        std::shared_ptr<void> instance;
    };
    std::unordered_map<std::type_index, Entry> m_entries;
    std::unordered_map<std::type_index, bool> m_creating;
    std::vector<std::shared_ptr<void>> m_created;
};

} // namespace merrow
