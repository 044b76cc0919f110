// A socket that does not handle a notification ignores it. Apart from the rest of the socket,
// as the notifier calls these and the socket owns the notifier.
#include "platform/AsyncSocket.h"

void CAsyncSocket::OnReceive(int) {}
void CAsyncSocket::OnSend(int) {}
void CAsyncSocket::OnClose(int) {}
void CAsyncSocket::OnConnect(int) {}
