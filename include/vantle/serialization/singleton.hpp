// Process-lifetime singletons for registries, type descriptors and
// serializers, with a destroyed flag that stays readable after the object
// itself has gone (late unregistrations at exit consult it).
#ifndef VANTLE_SERIALIZATION_SINGLETON_HPP
#define VANTLE_SERIALIZATION_SINGLETON_HPP

#include <vantle/serialization/config.hpp>

namespace vantle {
namespace serialization {

class VANTLE_SERIALIZATION_DECL singleton_module {
public:
    // A flag offered to application code; nothing in the library reads it.
    static bool& get_lock() noexcept;
};

namespace detail {

template <class T>
class singleton_wrapper : public T {
public:
    singleton_wrapper() = default;
    ~singleton_wrapper() { m_is_destroyed = true; }
    // Trivially destructible and constant-initialised: valid for the whole
    // life of the process, before construction and after destruction.
    static bool m_is_destroyed;
};

template <class T>
bool singleton_wrapper<T>::m_is_destroyed = false;

}  // namespace detail

template <class T>
class singleton {
public:
    static T& get_mutable_instance() { return get_instance(); }
    static const T& get_const_instance() { return get_instance(); }
    static bool is_destroyed() noexcept { return detail::singleton_wrapper<T>::m_is_destroyed; }

private:
    static T* m_instance;
    static void use(T* const&) {}

    static T& get_instance() {
        // Naming m_instance here makes every use of the singleton also build
        // it while the module loads, before main or dlopen returns.
        static detail::singleton_wrapper<T> instance;
        use(m_instance);
        return instance;
    }

protected:
    singleton() = default;
};

template <class T>
T* singleton<T>::m_instance = &singleton<T>::get_instance();

}  // namespace serialization
}  // namespace vantle

#endif
