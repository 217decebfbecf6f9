#pragma once

// The navigation page of one library package. It stays a light placeholder until it is first
// shown; then, after one turn of the event loop (so the loading view is painted first), it builds
// the package's DdDevicePage, which loads and parses the whole package, and only while the
// archive's bytes still have the package's identifier (their SHA-256): start-up shows the package
// without reading its archive, and the bytes are checked here, where they are read anyway. A
// failed load shows the error and a retry button; the next showing tries again too. The page
// carries the property "ddWorkspaceLoaded", true once the workspace is built.

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class DdDevicePage;
class HomePage;
class QVBoxLayout;

namespace FluentQt {
class BodyLabel;
class IndeterminateProgressRing;
class PushButton;
class SubtitleLabel;
}

class LazyDdWorkspacePage : public QWidget
{
public:
    LazyDdWorkspacePage(const QString& packagePath, const QString& packageId, HomePage* homePage,
                        const QString& displayName,
                        std::function<void()> onManagementRequested,
                        std::function<void(const QString&)> onIdentitySummary,
                        std::function<void(const QString&)> onLoadFailed, QWidget* parent);
    ~LazyDdWorkspacePage() override;

    // The loaded workspace, or null.
    DdDevicePage* workspacePage() const { return workspace; }
    // A new display name: the page's title, and the workspace's or the placeholder's title.
    void setDisplayName(const QString& name);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void scheduleLoad();
    void loadWorkspace();

    QString packagePath;
    QString packageId;
    QPointer<HomePage> homePage;
    QString displayName;
    std::function<void()> onManagementRequested;
    std::function<void(const QString&)> onIdentitySummary;
    std::function<void(const QString&)> onLoadFailed;
    QVBoxLayout* layout = nullptr;
    QWidget* placeholder = nullptr;
    FluentQt::IndeterminateProgressRing* progressRing = nullptr;
    FluentQt::SubtitleLabel* titleLabel = nullptr;
    FluentQt::BodyLabel* detailLabel = nullptr;
    FluentQt::PushButton* retryButton = nullptr;
    DdDevicePage* workspace = nullptr;
    bool loading = false;
};
