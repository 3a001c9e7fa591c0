create sequence public.s minvalue -5 maxvalue 90000000000;
