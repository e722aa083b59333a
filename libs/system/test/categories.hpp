// Categories the tests define: compared by identity, carrying the generic
// identifier, with their own failure rule or condition mapping.
#ifndef VANTLE_SYSTEM_TEST_CATEGORIES_HPP
#define VANTLE_SYSTEM_TEST_CATEGORIES_HPP

#include <vantle/system/error_code.hpp>

#include <stdexcept>
#include <string>

namespace system_test {

// Identifier 0; message 99 throws.
class plain_category final : public vantle::system::error_category {
public:
    explicit plain_category(const char* name = "plain") : name_(name) {}
    const char* name() const noexcept override { return name_; }
    std::string message(int ev) const override {
        if (ev == 99)
            throw std::runtime_error("no text");
        return std::string(name_) + " message " + std::to_string(ev);
    }

private:
    const char* name_;
};

// A second object with the generic identifier; its failed() says never, which
// codes must ignore because the identifier decides.
class impostor_generic_category final : public vantle::system::error_category {
public:
    impostor_generic_category() : error_category(vantle::system::detail::generic_category_id) {}
    const char* name() const noexcept override { return "impostor"; }
    std::string message(int) const override { return "impostor"; }
    bool failed(int) const noexcept override { return false; }
};

// Only negative values are failures.
class negative_fails_category final : public vantle::system::error_category {
public:
    const char* name() const noexcept override { return "negative"; }
    std::string message(int) const override { return "negative"; }
    bool failed(int ev) const noexcept override { return ev < 0; }
};

// Inverted: 0 is the failure and every other value a success.
class zero_fails_category final : public vantle::system::error_category {
public:
    const char* name() const noexcept override { return "zero"; }
    std::string message(int) const override { return "zero"; }
    bool failed(int ev) const noexcept override { return ev == 0; }
};

// Every value maps to the generic condition of the same number (null category).
class mapped_category final : public vantle::system::error_category {
public:
    const char* name() const noexcept override { return "mapped"; }
    std::string message(int) const override { return "mapped"; }
    vantle::system::error_condition default_error_condition(int ev) const noexcept override {
        return vantle::system::error_condition(ev, static_cast<const vantle::system::error_category*>(nullptr));
    }
};

// Recognises the codes of `source` whose value is ten times the condition.
class accepting_category final : public vantle::system::error_category {
public:
    explicit accepting_category(const vantle::system::error_category& source) : source_(&source) {}
    const char* name() const noexcept override { return "accepting"; }
    std::string message(int) const override { return "accepting"; }
    bool equivalent(const vantle::system::error_code& code, int condition) const noexcept override {
        return code.category() == *source_ && code.value() == condition * 10;
    }
    using error_category::equivalent;

private:
    const vantle::system::error_category* source_;
};

}  // namespace system_test

#endif
