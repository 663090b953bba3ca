#pragma once
// The window "Предлагани услуги": the maker's price list of offered services, fetched from the address of the
// settings and shown as static text, with a note naming the address to look it up from another computer.

#include <QWidget>

class QLabel;
class QFrame;

namespace quorvel {

namespace net {
struct HttpFetchResult;
}

namespace ui {
class StaticHtmlView;
}

class TNorvanePrices : public QWidget {
    Q_OBJECT
public:
    explicit TNorvanePrices(QWidget* parent = nullptr);

    ui::StaticHtmlView* WebBrowser1;
    QFrame* Panel1;
    QLabel* Label1;

    // Fetches the price list in the background and shows it; a page that cannot be had shows a short note.
    void load();

    static const QString kNoteText;
    // The note shown in place of the page: no address set (no fetch made), or why the fetch failed.
    static QString unavailableText(const net::HttpFetchResult* fetched);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    bool loaded_ = false;
};

}  // namespace quorvel
