// vantle::exception: where an exception was raised, plus attached error
// information; the common base mixed into every wrapexcept<E>.
#ifndef VANTLE_EXCEPTION_EXCEPTION_HPP
#define VANTLE_EXCEPTION_EXCEPTION_HPP

#include <vantle/config/export.hpp>

#include <map>
#include <memory>
#include <string>
#include <typeindex>

namespace vantle {

// Not derived from std::exception on purpose: wrapexcept<E> already has
// std::exception through E, and a second base would make
// catch (std::exception&) ambiguous.
class VANTLE_SYMBOL_VISIBLE exception {
public:
    // Attached error information, keyed by a tag type (which may be incomplete).
    using info_map = std::map<std::type_index, std::shared_ptr<void>>;

    const char* throw_function() const noexcept { return function_; }
    const char* throw_file() const noexcept { return file_; }
    int throw_line() const noexcept { return line_; }
    int throw_column() const noexcept { return column_; }

    void set_location(const char* function, const char* file, int line, int column = 0) noexcept {
        function_ = function;
        file_ = file;
        line_ = line;
        column_ = column;
    }

    template <class Tag, class T>
    void set_info(T value) {
        if (!info_)
            info_ = std::make_shared<info_map>();
        else if (info_.use_count() > 1)
            info_ = std::make_shared<info_map>(*info_);  // copies share until written
        (*info_)[std::type_index(typeid(Tag*))] = std::make_shared<T>(std::move(value));
    }

    template <class Tag, class T>
    const T* get_info() const noexcept {
        if (!info_)
            return nullptr;
        auto it = info_->find(std::type_index(typeid(Tag*)));
        return it == info_->end() ? nullptr : static_cast<const T*>(it->second.get());
    }

protected:
    exception() noexcept = default;
    exception(const exception&) = default;
    exception& operator=(const exception&) = default;
    ~exception() = default;

private:
    const char* function_ = nullptr;
    const char* file_ = nullptr;
    int line_ = -1;
    int column_ = 0;
    std::shared_ptr<info_map> info_;
};

}  // namespace vantle

#endif
