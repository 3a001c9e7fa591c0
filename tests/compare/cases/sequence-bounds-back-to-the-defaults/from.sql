create sequence public.s minvalue 5 maxvalue 500 start 5;
select setval('public.s', 9);
