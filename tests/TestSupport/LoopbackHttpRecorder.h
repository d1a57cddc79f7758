#pragma once
// A stand-in web service on 127.0.0.1 inside the test program: it answers
// every request with 204 and keeps the request lines, so a test sees which
// hits a program sent. Point the analytics endpoint at it:
//
//   CLoopbackHttpRecorder recorder;
//   SetAnalyticsEndpoint({"127.0.0.1", recorder.Port(), false});

#include <winsock2.h>

#include <windows.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CLoopbackHttpRecorder
{
public:
    CLoopbackHttpRecorder()
    {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
        m_Listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        int nLength = sizeof(address);
        if (bind(m_Listener, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            listen(m_Listener, 16) == 0 &&
            getsockname(m_Listener, reinterpret_cast<sockaddr*>(&address), &nLength) == 0)
            m_nPort = ntohs(address.sin_port);
        m_Thread = std::thread([this] { Serve(); });
    }
    ~CLoopbackHttpRecorder()
    {
        // Closing the listener ends the accept loop.
        closesocket(m_Listener);
        m_Thread.join();
        WSACleanup();
    }
    CLoopbackHttpRecorder(const CLoopbackHttpRecorder&) = delete;
    CLoopbackHttpRecorder& operator=(const CLoopbackHttpRecorder&) = delete;

    // 0 when the listener could not be opened.
    unsigned short Port() const { return m_nPort; }

    // The request lines so far ("POST /g/collect?... HTTP/1.1").
    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Requests;
    }

    // Waits until at least nCount requests came or the time is up.
    std::vector<std::string> Wait(size_t nCount, DWORD dwTimeout)
    {
        for (DWORD dwWaited = 0; dwWaited < dwTimeout && Requests().size() < nCount; dwWaited += 50)
            Sleep(50);
        return Requests();
    }

private:
    void Serve()
    {
        for (;;)
        {
            SOCKET connection = accept(m_Listener, nullptr, nullptr);
            if (connection == INVALID_SOCKET)
                return;
            std::string head;
            char buffer[4096];
            while (head.find("\r\n\r\n") == std::string::npos)
            {
                const int nRead = recv(connection, buffer, sizeof(buffer), 0);
                if (nRead <= 0)
                    break;
                head.append(buffer, nRead);
            }
            if (!head.empty())
            {
                std::lock_guard<std::mutex> lock(m_Mutex);
                m_Requests.push_back(head.substr(0, head.find("\r\n")));
            }
            const char kAnswer[] = "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            send(connection, kAnswer, sizeof(kAnswer) - 1, 0);
            closesocket(connection);
        }
    }

    SOCKET m_Listener = INVALID_SOCKET;
    unsigned short m_nPort = 0;
    std::thread m_Thread;
    std::mutex m_Mutex;
    std::vector<std::string> m_Requests;
};
