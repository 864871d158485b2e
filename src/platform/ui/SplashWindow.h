#pragma once

#include <QLabel>
#include <QPointer>
#include <QWidget>

namespace land::ui {

// "Пожалуйста, подождите..." above the form while a report is built.
class SplashWindow : public QWidget {
    Q_OBJECT
public:
    explicit SplashWindow(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;
    void showOver(QWidget* form); // centred over the form, or the screen without one

private:
    QLabel* label_;
};

// Shows a splash for the duration of a scope.
class SplashScope {
public:
    explicit SplashScope(QWidget* form);
    ~SplashScope();
    SplashScope(const SplashScope&) = delete;
    SplashScope& operator=(const SplashScope&) = delete;
    SplashWindow& window() { return *splash_; }

private:
    QPointer<SplashWindow> splash_;
};

} // namespace land::ui
