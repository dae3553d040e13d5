// Stand-in for the monitoring service.
int main() { return 0; }
