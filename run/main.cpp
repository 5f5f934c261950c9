// Program entry. (The start-up is filled in as the platform layer lands.)
int main() { return 0; }
