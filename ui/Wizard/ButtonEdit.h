#pragma once
// An edit with a "..." button beside it (a folder or file choice).

#include <QWidget>

class QLineEdit;
class QToolButton;

class TButtonEdit : public QWidget {
    Q_OBJECT

public:
    explicit TButtonEdit(QWidget* Parent = nullptr);
    QLineEdit* Edit() const { return FEdit; }
    QToolButton* Button() const { return FButton; }
    QString text() const;
    void setText(const QString& Text);

Q_SIGNALS:
    void buttonClicked();

private:
    QLineEdit* FEdit;
    QToolButton* FButton;
};
