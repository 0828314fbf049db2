// burrow-askpass: answers ssh's questions for Burrow's tunnels.
int main()
{
    // Refuse every question until the askpass logic is in place: ssh treats 255 as no answer.
    return 255;
}
