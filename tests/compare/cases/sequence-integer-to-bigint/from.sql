create sequence public.s as integer;
select setval('public.s', 70);
