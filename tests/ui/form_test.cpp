#include "core/translations.h"
#include "models/form_inputs.h"
#include "ui/form/form_fields.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace merrow;

namespace {
template <class E>
std::string shown(std::optional<E> error)
{
    return error ? name(*error).toStdString() : std::string("valid");
}
} // namespace

TEST(FormInputs, ValidatorsCheckEmptyThenLengthThenPattern)
{
    const QString longName = QString(121, QLatin1Char('a'));
    struct Row {
        const char *kind;
        QString value;
        const char *expected;
    };
    const std::vector<Row> rows = {
        {"user", "", "UsernameValidationError.empty"},
        {"user", "abc", "UsernameValidationError.min"},
        {"user", "john.smith", "valid"},
        {"user", "john.smith@mail.example.com", "valid"},
        {"user", "john@mail.com", "valid"},
        {"user", "john smith", "UsernameValidationError.invalid"},
        {"user", "_johnsmith", "UsernameValidationError.invalid"},
        {"user", "john@ab.com", "UsernameValidationError.invalid"},
        {"user", "  john.smith  ", "valid"},
        {"user", longName, "UsernameValidationError.max"},
        {"user", QString(119, QLatin1Char(' ')) + "ab", "UsernameValidationError.max"},
        {"user", "john.smith\n", "UsernameValidationError.invalid"},
        {"user", "john.smith<script>", "UsernameValidationError.invalid"},
        {"user", QString::fromUtf8("пользователь"), "UsernameValidationError.invalid"},
        {"password", "", "PasswordValidationError.empty"},
        {"password", "1234567", "PasswordValidationError.min"},
        {"password", "12345678", "valid"},
        {"password", "        ", "valid"},
        {"password", QString(120, QLatin1Char('x')), "valid"},
        {"password", QString(121, QLatin1Char('x')), "PasswordValidationError.max"},
        {"stun", "", "valid"},
        {"stun", "ab", "STUNServerValidationError.min"},
        {"stun", "stun.example.com:3478", "valid"},
        {"stun", "10.0.0.1:3478", "valid"},
        {"stun", "1.2.3.4:3478", "STUNServerValidationError.invalid"},
        {"stun", "example.com:3478", "STUNServerValidationError.invalid"},
        {"stun", "stun.example.com", "STUNServerValidationError.invalid"},
        {"stun", "stun.example.com:123456", "STUNServerValidationError.invalid"},
        {"stun", "x stun.example.com:3478", "STUNServerValidationError.invalid"},
        {"stun", "stun.example.com:3478 junk", "STUNServerValidationError.invalid"},
        {"stun", "stun.example.com:3478\n", "STUNServerValidationError.invalid"},
        {"stun", "turn:stun.example.com:3478", "STUNServerValidationError.invalid"},
        {"stun", QString(250, QLatin1Char('a')) + ".b.c:1", "STUNServerValidationError.max"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(std::string(row.kind) + " \"" + row.value.left(40).toStdString() + "\"");
        std::string got;
        if (std::string(row.kind) == "user")
            got = shown(Username::validator(row.value));
        else if (std::string(row.kind) == "password")
            got = shown(Password::validator(row.value));
        else
            got = shown(STUNServer::validator(row.value));
        EXPECT_EQ(got, row.expected);
    }
}

TEST(FormInputs, RecordsAreValuesWithPurity)
{
    const Username initial = Username::pure();
    EXPECT_TRUE(initial.isPure);
    EXPECT_TRUE(initial.isNotValid());
    EXPECT_EQ(initial.error(), UsernameValidationError::empty);
    const Username typed = Username::dirty(QStringLiteral("john.smith"));
    EXPECT_FALSE(typed.isPure);
    EXPECT_TRUE(typed.isValid());
    EXPECT_EQ(typed, Username::dirty(QStringLiteral("john.smith")));
    EXPECT_NE(typed, Username::pure(QStringLiteral("john.smith")));
    EXPECT_TRUE(STUNServer::dirty(QString()).isValid());
}

TEST(FormInputs, ErrorTextsAndNames)
{
    EXPECT_EQ(text(UsernameValidationError::invalid), QStringLiteral("Username contains invalid characters"));
    EXPECT_EQ(text(PasswordValidationError::min), QStringLiteral("Password too short"));
    EXPECT_EQ(text(STUNServerValidationError::invalid), QStringLiteral("STUN server is wrong format"));
    EXPECT_EQ(name(STUNServerValidationError::max), QStringLiteral("STUNServerValidationError.max"));
    EXPECT_EQ(name(PasswordValidationError::empty), QStringLiteral("PasswordValidationError.empty"));
}

TEST(FormFields, LoginFieldReportsEditsAndSubmitsOnEnter)
{
    std::vector<QString> changes;
    int submitted = 0;
    OutlinedTextField::Params params;
    params.labelText = QStringLiteral("Login");
    params.hintText = QStringLiteral("Your login");
    params.onChanged = [&](const QString &text) { changes.push_back(text); };
    params.onFieldSubmitted = [&] { ++submitted; };
    params.validator = [](const QString &text) -> std::optional<QString> {
        if (auto error = Username::validator(text))
            return merrow::text(*error);
        return std::nullopt;
    };
    LoginField field(params);
    field.resize(300, field.sizeHint().height());
    field.show();
    EXPECT_EQ(field.sizeHint().height(), 80);
    QTest::keyClicks(field.lineEdit(), QStringLiteral("abc"));
    ASSERT_EQ(changes.size(), 3u);
    EXPECT_EQ(changes.back(), QStringLiteral("abc"));
    EXPECT_EQ(field.validate(), QStringLiteral("Username too short"));
    EXPECT_EQ(field.sizeHint().height(), 80); // the error line does not move the form
    QTest::keyClick(field.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(submitted, 1);
    field.setText(QString(130, QLatin1Char('a')));
    EXPECT_EQ(field.text().size(), 120);
}

TEST(FormFields, PasswordFieldStartsHiddenAndTheEyeToggles)
{
    OutlinedTextField::Params params;
    params.labelText = QStringLiteral("Password");
    PasswordField field(params);
    field.show();
    EXPECT_TRUE(field.isObscured());
    EXPECT_EQ(field.lineEdit()->echoMode(), QLineEdit::Password);
    const int plainHeight = field.sizeHint().height();
    QTest::mouseClick(field.visibilityToggle(), Qt::LeftButton);
    EXPECT_FALSE(field.isObscured());
    EXPECT_EQ(field.lineEdit()->echoMode(), QLineEdit::Normal);
    QTest::mouseClick(field.visibilityToggle(), Qt::LeftButton);
    EXPECT_TRUE(field.isObscured());
    field.setErrorText(QStringLiteral("Password is empty"));
    EXPECT_EQ(field.sizeHint().height(), plainHeight); // the error line's room was kept
    EXPECT_EQ(field.shownError(), QStringLiteral("Password is empty"));
}

TEST(FormFields, StunServerFieldKeepsItsInitialValueWithoutReportingIt)
{
    int changes = 0;
    OutlinedTextField::Params params;
    params.maxLength = 253;
    params.onChanged = [&](const QString &) { ++changes; };
    STUNServerField field(QStringLiteral("stun.example.com:3478"), params);
    EXPECT_EQ(field.text(), QStringLiteral("stun.example.com:3478"));
    EXPECT_EQ(changes, 0);
    EXPECT_EQ(field.lineEdit()->maxLength(), 253);
}
