// A value paired with a name; formats that name their elements (XML) use
// the name, the others serialize the value alone.
#ifndef VANTLE_SERIALIZATION_NVP_HPP
#define VANTLE_SERIALIZATION_NVP_HPP

namespace vantle {
namespace serialization {

template <class T>
class nvp {
public:
    // Marks wrappers the archives pass through without tracking or class
    // information.
    using is_wrapper = void;

    nvp(const char* name, T& t) noexcept : m_name(name), m_value(&t) {}
    const char* name() const noexcept { return m_name; }
    T& value() const noexcept { return *m_value; }
    const T& const_value() const noexcept { return *m_value; }

    template <class Archive>
    void serialize(Archive& ar, const unsigned int) {
        ar&* m_value;
    }

private:
    const char* m_name;
    T* m_value;
};

template <class T>
inline nvp<T> make_nvp(const char* name, T& t) noexcept {
    return nvp<T>(name, t);
}

}  // namespace serialization
}  // namespace vantle

#define VANTLE_SERIALIZATION_NVP(name) ::vantle::serialization::make_nvp(#name, name)
#define VANTLE_SERIALIZATION_BASE_OBJECT_NVP(name) \
    ::vantle::serialization::make_nvp(#name, ::vantle::serialization::base_object<name>(*this))

#endif
