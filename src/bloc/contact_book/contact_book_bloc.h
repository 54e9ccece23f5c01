#pragma once

#include "bloc/bloc.h"
#include "bloc/contact_book/contact_book_event.h"
#include "bloc/contact_book/contact_book_state.h"
#include "core/subscription.h"

namespace merrow {

class ConnectivityRepository;
class ContactBookRepository;
class UserRepository;

// The contact book of a page or of the call screen's sheet: loads it through the repository's
// cache, keeps the search text and the two filters, reloads on every filter change and when the
// internet comes back, and takes the repository's background refresh. Each view makes its own and
// closes it with itself.
class ContactBookBloc final : public Bloc<ContactBookBloc, ContactBookState, ContactBookEvent> {
    Q_OBJECT
public:
    struct Dependencies {
        ContactBookRepository &contactBook;
        UserRepository &users;
        ConnectivityRepository &connectivity;
    };

    ContactBookBloc(Dependencies dependencies, TimeSource time, QObject *parent = nullptr);
    ~ContactBookBloc() override;

private:
    friend Bloc;
    QCoro::Task<> handle(const ContactBookLoadEvent &event);
    void handle(const ContactBookOnlineFilterEvent &event);
    void handle(const ContactBookDeferredUpdateEvent &event);
    void handle(const ContactBookAddDepartmentFilterEvent &event);
    void handle(const ContactBookRemoveDepartmentFilterEvent &event);
    void handle(const ContactBookSearchEvent &event);
    // Emits the loaded state changed by `changes` and reloads; nothing unless a book is shown.
    void changeFilters(ContactBookLoadedState::Changes changes);

    Dependencies m_deps;
    Subscription m_connection;
};

} // namespace merrow
