@echo Hello
